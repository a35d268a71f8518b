// maplens-scan redirect: a server's redirect folder brought in step with its rotation, one
// report line per package and a summary.
#include <cstdio>

#include "cli/commands.h"
#include "cli/scan_report.h"
#include "redirect/redirect_run.h"

namespace maplens::cli {
namespace {

using redirect::PackageOutcome;

// Builds a JSON array in the order given. The separator goes before every element but the first,
// so no trailing comma can appear and an empty list gives "[]".
std::string Names(const std::vector<std::string>& names) {
    std::string list = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) list += ", ";
        list += JsonString(names[i]);
    }
    return list + "]";
}

// One JSON object on one line. The opening brace and package name are shared, the switch adds the
// fields of the kind, and the closing brace comes last, so every path out must add it.
std::string OutcomeReport(const PackageOutcome& outcome) {
    std::string line = "{\"package\": " + JsonString(outcome.package) + ", ";
    switch (outcome.kind) {
        case PackageOutcome::Kind::Written:
            line += "\"written\": " + JsonString(outcome.file) +
                    ", \"bytes\": " + std::to_string(outcome.bytes) +
                    ", \"compressedBytes\": " + std::to_string(outcome.compressedBytes);
            break;
        case PackageOutcome::Kind::Unchanged:
            line += "\"unchanged\": " + JsonString(outcome.file);
            break;
        case PackageOutcome::Kind::Removed:
            line += "\"removed\": " + JsonString(outcome.file);
            break;
        case PackageOutcome::Kind::Missing:
            line += "\"missing\": true, \"neededBy\": " + Names(outcome.neededBy);
            break;
        case PackageOutcome::Kind::Failed:
            // Returns at once because the check below the switch would add a second "error" key to
            // the same object.
            return line + "\"error\": " + JsonString(outcome.error) + "}";
    }
    // A package whose needs could not be followed is still on the redirect.
    if (!outcome.error.empty()) line += ", \"error\": " + JsonString(outcome.error);
    return line + "}";
}

}  // namespace

int Redirect(const redirect::RedirectOptions& options, const PrintLine& print) {
    redirect::RedirectSummary summary;
    std::string error;
    // The callback turns each outcome into a line through OutcomeReport, while the totals gather
    // in `summary` for the last line.
    const bool done = redirect::WriteRedirect(
        options, [&](const PackageOutcome& outcome) { print(OutcomeReport(outcome)); }, &summary,
        &error);
    if (!done) std::fprintf(stderr, "maplens-scan: %s\n", error.c_str());
    // Printed even when the run stopped early; "finished" then says false, so a reader can tell
    // partial totals from complete ones.
    print("{\"summary\": {\"maps\": " + std::to_string(summary.maps) + ", \"packages\": " +
          std::to_string(summary.packages) + ", \"written\": " + std::to_string(summary.written) +
          ", \"unchanged\": " + std::to_string(summary.unchanged) + ", \"removed\": " +
          std::to_string(summary.removed) + ", \"missing\": " + std::to_string(summary.missing) +
          ", \"failed\": " + std::to_string(summary.failed) + ", \"unreadable\": " +
          std::to_string(summary.unreadable) + ", \"bytes\": " + std::to_string(summary.bytes) +
          ", \"compressedBytes\": " + std::to_string(summary.compressedBytes) +
          ", \"finished\": " + (done ? "true" : "false") + "}}");
    // The whole && chain is the condition of the ?: operator. A finished run with 3 written and 1
    // missing returns 1, while removed or unchanged packages leave the status at 0.
    return done && summary.missing == 0 && summary.failed == 0 && summary.unreadable == 0 ? 0 : 1;
}

}  // namespace maplens::cli
