# Turns the text of `maplens-scan --help` into its manual page, so that the two never differ:
#
#   Usage:
#     maplens-scan COMMAND ARGUMENTS        a command (two blanks in)
#         What it does, over several lines.  its description (six blanks in)
#   (empty line)
#   Exit status: ...                         closing paragraphs
#
# Every line of the help text appears in the page, word for word.
# Variables: program, version, summary (the NAME line), see_also (a page such as maplens(1)).
#   maplens-scan --help | awk -v program=... -v version=... -v summary=... -v see_also=... -f THIS

# Roff text: backslashes and minus signs escaped, a leading dot or quote kept as text.
function roff(text) {
    gsub(/\\/, "\\e", text)
    gsub(/-/, "\\-", text)
    if (text ~ /^[.']/) text = "\\&" text
    return text
}

function trim(text) {
    sub(/^[ \t]+/, "", text)
    sub(/[ \t]+$/, "", text)
    return text
}

BEGIN {
    part = "start"
    commands = 0
    closing = 0
}

part == "start" && /^Usage:/ { part = "commands"; next }

part == "commands" && /^  [^ ]/ {
    commands++
    synopsis[commands] = trim($0)
    next
}

part == "commands" && /^      / {
    text[commands] = text[commands] (text[commands] == "" ? "" : "\n") roff(trim($0))
    next
}

part == "commands" && /^$/ { part = "closing"; fresh = 1; next }

part == "closing" {
    if ($0 ~ /^$/) { fresh = 1; next }
    if (fresh) { closing++; fresh = 0 }
    paragraph[closing] = paragraph[closing] (paragraph[closing] == "" ? "" : "\n") roff(trim($0))
}

END {
    page = toupper(program)
    print ".TH " roff(page) " 1 \"\" \"Map Lens " version "\" \"User Commands\""
    print ".nh"
    print ".ad l"
    print ".SH NAME"
    print roff(program) " \\- " roff(summary)
    print ".SH SYNOPSIS"
    print ".nf"
    for (i = 1; i <= commands; i++) print roff(synopsis[i])
    print ".fi"
    print ".SH COMMANDS"
    for (i = 1; i <= commands; i++) {
        print ".TP"
        print ".B " roff(synopsis[i])
        print text[i]
    }
    for (i = 1; i <= closing; i++) {
        if (paragraph[i] ~ /^Exit status/) print ".SH \"EXIT STATUS\""
        else if (i == 1) print ".SH NOTES"
        else print ".PP"
        print paragraph[i]
    }
    if (see_also != "") {
        print ".SH \"SEE ALSO\""
        print roff(see_also)
    }
}
