#include "platform/mapped_file.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#endif

namespace maplens::platform {

#ifdef _WIN32

namespace {

std::string SystemMessage(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}

}  // namespace

bool MappedFile::Open(const std::filesystem::path& path, std::string* error) {
    Close();
    auto fail = [&](std::string message) {
        if (error != nullptr) *error = std::move(message);
        return false;
    };
    // Others may go on reading, writing and renaming the file; the system itself refuses to cut
    // it shorter while it is mapped.
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(SystemMessage(::GetLastError()));
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file, &size)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(file);
        return fail(SystemMessage(code));
    }
    if (size.QuadPart <= 0 ||
        static_cast<unsigned long long>(size.QuadPart) > static_cast<std::size_t>(-1)) {
        ::CloseHandle(file);
        return fail("the file holds no bytes");
    }
    const HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const DWORD mappingError = ::GetLastError();
    ::CloseHandle(file);
    if (mapping == nullptr) return fail(SystemMessage(mappingError));
    // The view keeps the mapping, and the mapping the file, until the view is unmapped.
    const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    const DWORD viewError = ::GetLastError();
    ::CloseHandle(mapping);
    if (view == nullptr) return fail(SystemMessage(viewError));
    data_ = static_cast<const std::uint8_t*>(view);
    size_ = static_cast<std::size_t>(size.QuadPart);
    return true;
}

void MappedFile::Close() {
    if (data_ != nullptr) ::UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
}

bool MappedFile::Intact() const { return true; }

#else

namespace {

// The mappings watched for reads past a cut-short end. A read there raises SIGBUS; the handler
// puts zeros in place of the rest of the mapping from the file's new end on, notes the cut in
// the mapping's slot, and the read goes on. A slot is free while its begin is 0, and being
// claimed while it is 1.
struct Watched {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<int> file{-1};
    std::atomic<bool> cut{false};
};
constexpr int kWatchedSlots = 64;
Watched watched[kWatchedSlots];

// A mapping up to this size has its pages put in place by the call that maps it: whoever maps a
// package reads every page of it at once, and one call costs less than a fault for each run of
// pages. A larger one is left to fault in as it is read, so that reading a package not yet in
// memory from the disk goes on while its first pages are looked at.
constexpr std::size_t kPopulateUpTo = std::size_t{64} << 20;
std::uintptr_t pageSize = 4096;
struct sigaction previousAction;

std::uintptr_t PageStart(std::uintptr_t address) { return address & ~(pageSize - 1); }
std::uintptr_t PageEnd(std::uintptr_t address) { return PageStart(address + pageSize - 1); }

// What SIGBUS does without our handler: the handler that was there before, or the default
// action at once. A fault happens again when the read is retried on return; a signal that
// another process sent is sent again.
void NotOurs(int signal, siginfo_t* info, void* context) {
    if ((previousAction.sa_flags & SA_SIGINFO) != 0) {
        if (previousAction.sa_sigaction != nullptr) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction.sa_handler == SIG_IGN) {
        if (info->si_code <= 0) return;  // sent, and ignored as before
    } else if (previousAction.sa_handler != SIG_DFL) {
        previousAction.sa_handler(signal);
        return;
    }
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGBUS, &standard, nullptr);
    if (info->si_code <= 0) ::raise(signal);  // delivered as soon as the handler returns
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    // A read past the end of a mapped file is an address error; other codes (a hardware memory
    // error, a signal sent by a process) are not ours to absorb.
    if (info->si_code == BUS_ADRERR) {
        const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (Watched& slot : watched) {
            const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            if (begin <= 1) continue;
            const std::uintptr_t end = slot.end.load();
            if (address < begin || address >= end) continue;
            // Zeros from the file's new end on, so that reading on faults no more: one region
            // however many pages are read, where a page at a time would run out of the regions
            // the system allows a process.
            std::uintptr_t from = PageStart(address);
            struct stat status;
            const int file = slot.file.load();
            if (file >= 0 && ::fstat(file, &status) == 0 && status.st_size >= 0) {
                const std::uintptr_t kept =
                    static_cast<std::uintmax_t>(status.st_size) < end - begin
                        ? static_cast<std::uintptr_t>(status.st_size)
                        : end - begin;
                from = std::min(from, PageEnd(begin + kept));
            }
            if (::mmap(reinterpret_cast<void*>(from), PageEnd(end) - from, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
                break;
            }
            slot.cut.store(true);
            return;
        }
    }
    NotOurs(signal, info, context);
}

// A slot watching [begin, begin + size) of `file`, or -1 when every slot is taken.
int Watch(const void* begin, std::size_t size, int file) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action = {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousAction);
    });
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    for (int n = 0; n < kWatchedSlots; ++n) {
        std::uintptr_t expected = 0;
        if (!watched[n].begin.compare_exchange_strong(expected, 1)) continue;
        watched[n].cut.store(false);
        watched[n].file.store(file);
        watched[n].end.store(first + size);
        watched[n].begin.store(first, std::memory_order_release);
        return n;
    }
    return -1;
}

}  // namespace

bool MappedFile::Open(const std::filesystem::path& path, std::string* error) {
    Close();
    auto fail = [&](std::string message) {
        if (error != nullptr) *error = std::move(message);
        return false;
    };
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return fail(std::generic_category().message(errno));
    struct stat status;
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        ::close(file);
        return fail("the file holds no bytes");
    }
    if (static_cast<std::uintmax_t>(status.st_size) > static_cast<std::size_t>(-1)) {
        ::close(file);
        return fail("the file is too large to be mapped");
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    int flags = MAP_SHARED;
#ifdef MAP_POPULATE
    if (size <= kPopulateUpTo) flags |= MAP_POPULATE;
#endif
    void* view = ::mmap(nullptr, size, PROT_READ, flags, file, 0);
    const int mapError = errno;
    if (view == MAP_FAILED) {
        ::close(file);
        return fail(std::generic_category().message(mapError));
    }
    guard_ = Watch(view, size, file);
    if (guard_ < 0) {
        ::munmap(view, size);
        ::close(file);
        return fail("too many files are mapped at once");
    }
    // Read from front to back, once: the system reads ahead and drops what lies behind.
    ::madvise(view, size, MADV_SEQUENTIAL);
    data_ = static_cast<const std::uint8_t*>(view);
    size_ = size;
    file_ = file;
    return true;
}

void MappedFile::Close() {
    if (data_ == nullptr) return;
    watched[guard_].begin.store(0, std::memory_order_release);
    ::munmap(const_cast<std::uint8_t*>(data_), size_);
    ::close(file_);
    data_ = nullptr;
    size_ = 0;
    guard_ = -1;
    file_ = -1;
}

bool MappedFile::Intact() const {
    if (data_ == nullptr) return true;
    if (watched[guard_].cut.load()) return false;
    // A cut inside the last page faults nowhere: only the file's size tells it.
    struct stat status;
    return ::fstat(file_, &status) == 0 && static_cast<std::uintmax_t>(status.st_size) >= size_;
}

#endif

}  // namespace maplens::platform
