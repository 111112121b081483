// The new file is marked for deletion from the moment it exists until just before it takes
// the target's place, so that any end of the process (a crash, TerminateProcess, closing the
// console) removes it with the last handle; ReplaceFileW then gives it the target's
// attributes and security. The paths are kept in the programs' 8-bit text, as every path.
#include "whole_replacement.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "owned_handle_windows.h"
#include "system_error_windows.h"
#include "system_path_windows.h"

namespace wayfold::system_files {

namespace {

HANDLE HandleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

constexpr std::size_t kRandomDigits = 8;

// The attributes of a target that its replacement takes over; read-only is none of them (such
// a target is never opened for writing), nor those that CreateFileW cannot set.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Eight hexadecimal digits that differ from run to run and from call to call.
std::wstring RandomDigits() {
    static std::uint64_t calls = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    std::uint64_t mixed = static_cast<std::uint64_t>(now.QuadPart) ^ (std::uint64_t{GetCurrentProcessId()} << 32) ^ ++calls;
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;  // splitmix64's finish
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
    mixed ^= mixed >> 31;
    std::wstring digits;
    for (std::size_t i = 0; i < kRandomDigits; ++i, mixed >>= 4) digits += L"0123456789abcdef"[mixed & 15];
    return digits;
}

// Marks the open file to be removed when its last handle closes, or clears the mark.
bool RemoveOnClose(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(remove ? TRUE : FALSE)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// Makes the new file beside `target` (a full path in the "\\?\" form) with `attributes`,
// marked for removal: "<target name>.wayfold-partial-<random>", the target's name shortened
// when the whole would be longer than a name may be.
OwnedHandle CreatePartial(const std::wstring& target, DWORD attributes, std::wstring& partial, DWORD& code) {
    std::size_t nameAt = target.rfind(L'\\') + 1;
    std::wstring marker = WideText(kPartialMarker);
    std::wstring name = target.substr(nameAt, kLongestName - marker.size() - kRandomDigits);
    if (!name.empty() && IS_HIGH_SURROGATE(name.back())) name.pop_back();  // no half of a character
    for (int attempt = 0; attempt < 16; ++attempt) {
        partial = target.substr(0, nameAt) + name + marker + RandomDigits();
        // Others may read it, nobody else write it; DELETE for the mark.
        OwnedHandle created(CreateFileW(partial.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                        attributes, nullptr));
        code = GetLastError();
        if (created.valid()) {
            // Without the mark (a file system that lacks it) only a crash leaves the file behind.
            RemoveOnClose(created.get(), true);
            return created;
        }
        if (code != ERROR_FILE_EXISTS) break;
    }
    return OwnedHandle();
}

WholeReplacement::Identity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
            (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow,
            static_cast<std::int64_t>((std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                      information.ftLastWriteTime.dwLowDateTime)};
}

// What the file at `path` is now; `found` false when nothing is there.
bool IdentityAt(const std::wstring& path, WholeReplacement::Identity& identity, bool& found) {
    OwnedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD code = GetLastError();
    found = file.valid() || (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &information)) return false;
    identity = IdentityOf(information);
    return true;
}

}  // namespace

bool IsReplacedWhole(const UnchangedOutput& output) {
    return output.kind == PathKind::kFile && (output.created || !output.otherLinks);
}

std::FILE* WholeReplacement::Start(const char* path, UnchangedOutput& output, SystemError& error) {
    // The open output names the file to replace, its links resolved: a link is never
    // replaced by a file of its own, and the rename stays in one folder.
    HANDLE opened = reinterpret_cast<HANDLE>(output.handle);
    std::wstring target = FinalPathOf(opened);
    if (target.empty()) {
        // Wine gives no final path past MAX_PATH: the path as given, a link at its end followed.
        target = ExtendedPath(WideText(path));
        for (int links = 0; links < kMostLinks; ++links) {
            std::wstring linked = LinkTarget(target);
            if (linked.empty()) break;
            target = linked;
        }
        if (target.empty()) {
            error = ErrorOf(ERROR_INVALID_NAME);
            return nullptr;
        }
    }
    // The new file has the target's attributes (hidden, system) from the start, so that they
    // hold whichever way it takes the target's place.
    BY_HANDLE_FILE_INFORMATION information{};
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (!GetFileInformationByHandle(opened, &information)) {
        error = ErrorOf(GetLastError());
        return nullptr;
    }
    if (!output.created) {
        attributes = information.dwFileAttributes & kKeptAttributes;
        if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    }
    std::wstring partial;
    DWORD code = ERROR_SUCCESS;
    OwnedHandle created = CreatePartial(target, attributes, partial, code);
    std::string targetText = NarrowText(target), partialText = NarrowText(partial);
    if (!created.valid()) {
        error = ErrorOf(code);
        return nullptr;
    }
    // After a failure from here on the new file goes: with its handle (the mark), else by name.
    auto fail = [&](SystemError failure) -> std::FILE* {
        created.reset();
        DeleteFileW(partial.c_str());
        error = failure;
        return nullptr;
    };
    if (targetText.empty() || partialText.empty()) return fail(ErrorOf(ERROR_NO_UNICODE_TRANSLATION));

    // The output's handle lets nobody delete the file: closed before the target is asked.
    CloseHandle(opened);
    output.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (output.created) {
        // The empty file keeps the name claimed for the run: marked for removal, no other
        // program may open it, and it goes with any end of the process.
        OwnedHandle claim(CreateFileW(target.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (claim.valid() && RemoveOnClose(claim.get(), true)) {
            placeholder_ = claim.release();
        } else {
            claim.reset();
            DeleteFileW(target.c_str());  // unclaimed then, but nothing is left under the name
        }
        output.created = false;
    } else {
        // Renaming over the target needs it free of programs that keep it from being deleted
        // (a viewer that shares reading and writing only): asked now, before any converting,
        // so that such a program stops the run where a lock does, with the same message.
        OwnedHandle deletable(CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!deletable.valid()) return fail(ErrorOf(GetLastError()));
    }

    errno = 0;
    int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(created.get()), _O_BINARY);
    if (descriptor < 0) return fail({errno, 0});
    created.release();  // the descriptor owns it now
    stream_ = _fdopen(descriptor, "wb");
    if (!stream_) {
        SystemError failure{errno, 0};
        _close(descriptor);
        return fail(failure);
    }
    targetPath_ = targetText;
    partialPath_ = partialText;
    opened_ = IdentityOf(information);
    return stream_;
}

bool WholeReplacement::Complete(SystemError& error) {
    if (!stream_) {
        error = ErrorOf(ERROR_INVALID_HANDLE);
        return false;
    }
    HANDLE handle = HandleOf(stream_);
    if (std::fflush(stream_) != 0) {
        error = LastLibraryError();
        Abandon();
        return false;
    }
    if (!FlushFileBuffers(handle)) {
        error = ErrorOf(GetLastError());
        Abandon();
        return false;
    }
    // Kept from here on: a crash before the rename leaves the file under its partial name.
    // A mark that cannot be cleared removes the file at the close; the rename then finds
    // nothing and fails, and the target stays.
    RemoveOnClose(handle, false);
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        error = LastLibraryError();
        DeleteFileW(SystemPath(partialPath_.c_str()).c_str());
        return false;
    }
    completed_ = true;
    return true;
}

bool WholeReplacement::Finish(SystemError& error) {
    if (!completed_) {
        error = ErrorOf(ERROR_INVALID_HANDLE);
        return false;
    }
    completed_ = false;
    std::wstring target = SystemPath(targetPath_.c_str()), partial = SystemPath(partialPath_.c_str());
    // Another program's file under the target's name stays as it is, and so does the new one.
    auto keep = [&](DWORD code) {
        keptPath_ = partialPath_;
        error = ErrorOf(code);
        return false;
    };
    // The new file takes a name that is free, never replacing what another program put there.
    auto moveToFreeName = [&]() {
        if (MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return keep(code);
        error = ErrorOf(code);
        DeleteFileW(partial.c_str());
        return false;
    };
    if (placeholder_) {
        // The claimed name is given up only now (the marked file goes with its handle).
        CloseHandle(placeholder_);
        placeholder_ = nullptr;
        return moveToFreeName();
    }
    // An existing target is replaced only while it is the file the output opened, unchanged.
    Identity now;
    bool found = true;
    if (!IdentityAt(target, now, found)) {
        if (!found) return moveToFreeName();  // removed meanwhile: the name is free
    } else if (!(now == opened_)) {
        return keep(ERROR_ALREADY_EXISTS);
    }
    if (ReplaceFileW(target.c_str(), partial.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return true;
    }
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return moveToFreeName();  // removed meanwhile
    // As documented for a call without a backup: the target is gone already and the new file
    // still has its own name; it holds the only rows left and stays, under its name, when it
    // cannot take the target's.
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        if (MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        error = ErrorOf(GetLastError());
        return false;
    }
    error = ErrorOf(code);
    DeleteFileW(partial.c_str());
    return false;
}

void WholeReplacement::Abandon() {
    if (stream_) {
        RemoveOnClose(HandleOf(stream_), true);
        std::fclose(stream_);
        stream_ = nullptr;
        DeleteFileW(SystemPath(partialPath_.c_str()).c_str());  // where the mark was not taken
    }
    if (completed_) DeleteFileW(SystemPath(partialPath_.c_str()).c_str());  // closed already, unmarked
    completed_ = false;
    if (placeholder_) CloseHandle(placeholder_);  // marked: the claimed name goes with it
    placeholder_ = nullptr;
}

WholeReplacement::~WholeReplacement() { Abandon(); }

}  // namespace wayfold::system_files
