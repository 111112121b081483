// A Windows handle that is closed when it goes, by the function that closes its kind:
// OwnedHandle for files and processes (CloseHandle), OwnedSearch for FindFirstFileW's
// searches (FindClose). Both say "none" with INVALID_HANDLE_VALUE, as the functions that
// make them do.
#pragma once

#include <windows.h>

namespace wayfold::system_files {

template <BOOL(WINAPI* Close)(HANDLE)>
class BasicOwnedHandle {
public:
    BasicOwnedHandle() = default;
    explicit BasicOwnedHandle(HANDLE handle) : handle_(handle) {}
    ~BasicOwnedHandle() { reset(); }
    BasicOwnedHandle(BasicOwnedHandle&& other) noexcept : handle_(other.release()) {}
    BasicOwnedHandle& operator=(BasicOwnedHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    BasicOwnedHandle(const BasicOwnedHandle&) = delete;
    BasicOwnedHandle& operator=(const BasicOwnedHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

    // Gives the handle up without closing it.
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

    // Closes the handle held, if any, and holds `handle`. False when the close failed.
    bool reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        bool closed = true;
        if (valid()) closed = Close(handle_) != FALSE;
        handle_ = handle;
        return closed;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

using OwnedHandle = BasicOwnedHandle<CloseHandle>;
using OwnedSearch = BasicOwnedHandle<FindClose>;

}  // namespace wayfold::system_files
