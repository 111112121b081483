#include "file_pair.h"

#include <cerrno>
#include <cstring>

#include "system_files.h"

namespace wayfold {

namespace {

constexpr char kFileInUse[] = "The file is open in another program. Close it there and try again.";

// Looks at the first bytes of the input and puts it back at its start. A file that
// cannot seek (a pipe) is not looked at: what was read could not be given back.
bool StartsAsUtf16(std::FILE* input) {
    if (std::fseek(input, 0, SEEK_SET) != 0) return false;
    char start[64];
    std::size_t count = std::fread(start, 1, sizeof start, input);
    std::clearerr(input);
    if (std::fseek(input, 0, SEEK_SET) != 0) return false;
    return LooksLikeUtf16(start, count);
}

}  // namespace

std::string SystemErrorText(const SystemError& error, const char* fallback) {
    if (system_files::IsFileInUse(error.systemCode)) return kFileInUse;
    if (error.errorNumber != 0) return std::strerror(error.errorNumber);
    std::string text = system_files::SystemText(error.systemCode);
    return text.empty() ? fallback : text;
}

FilePair::~FilePair() {
    if (ownsOutput_ && output_) std::fclose(output_);
    if (ownsInput_ && input_) std::fclose(input_);
}

FileStep FilePair::OpenInput(const char* path) {
    error_ = {};
    if (!path) {
        input_ = stdin;
        system_files::SetBinary(stdin);
    } else {
        // Opening a folder for reading succeeds on some systems; it is no input file.
        bool ignored = false;
        SystemError lookUpError;
        if (system_files::LookUp(path, nullptr, ignored, lookUpError) == system_files::PathKind::kFolder) {
            error_.errorNumber = EISDIR;
            return FileStep::kInputIsFolder;
        }
        if (system_files::NamesDevice(path)) return FileStep::kInputIsDevice;  // opening CON alone takes the console
        // Binary: the conversion core applies the input rules (CR, 0x1A) itself.
        input_ = system_files::Open(path, "rb", error_);
        if (!input_) return FileStep::kOpenInput;
        ownsInput_ = true;
        if (!system_files::IsFileOrPipe(input_)) return FileStep::kInputIsDevice;  // never read: it may wait for ever
    }
    return StartsAsUtf16(input_) ? FileStep::kInputIsUtf16 : FileStep::kDone;
}

FileStep FilePair::OpenOutput(const char* path, bool replaceExisting) {
    error_ = {};
    if (!path) {
        // `-o - trip.gpx >>trip.gpx`: the CSV would be written into the file being read.
        if (system_files::AreSameFile(input_, stdout)) return FileStep::kOutputIsInput;
        system_files::SetBinary(stdout);  // CR LF exactly as written
        output_ = stdout;
        return FileStep::kDone;
    }
    // One open that changes nothing; the refusals are then decided on the very file that is
    // emptied afterwards, so no other program can swap another file in between.
    system_files::UnchangedOutput opened;
    if (!system_files::OpenUnchanged(path, opened, error_)) return RefusalOrOpenError(path, replaceExisting);
    FileStep step = FileStep::kDone;
    switch (system_files::Compare(opened, input_, error_)) {
        case system_files::Identity::kSame: step = FileStep::kOutputIsInput; break;  // writing would empty the input
        case system_files::Identity::kUnknown: step = FileStep::kOpenOutput; break;
        case system_files::Identity::kDifferent:
            if (opened.kind == system_files::PathKind::kFile && !opened.created && !replaceExisting) {
                step = FileStep::kOutputExists;
            }
            break;
    }
    if (step == FileStep::kDone) {
        output_ = system_files::EmptyAndWrap(opened, error_);
        if (output_) {
            ownsOutput_ = true;
            return FileStep::kDone;
        }
        step = FileStep::kOpenOutput;
    }
    system_files::Discard(opened, path);
    return step;
}

FileStep FilePair::RefusalOrOpenError(const char* path, bool replaceExisting) {
    // Nothing was opened, so nothing changed. A refusal still says more than the system's
    // error: a read-only input named as its own output, an existing CSV held open elsewhere.
    bool isInput = false;
    SystemError ignored;
    system_files::PathKind kind = system_files::LookUp(path, input_, isInput, ignored);
    if (isInput || (kind == system_files::PathKind::kFile && !replaceExisting)) {
        error_ = {};
        return isInput ? FileStep::kOutputIsInput : FileStep::kOutputExists;
    }
    return FileStep::kOpenOutput;
}

FileConversionResult FilePair::Convert(WaypointFields& fields, TagBuffer& tag, SkippedWaypointObserver* skipped) {
    FileConversionResult result = ConvertFile(input_, output_, fields, tag, skipped);
    if (ownsOutput_) {
        std::FILE* output = output_;
        output_ = nullptr;
        errno = 0;
        if (std::fclose(output) != 0 && !result.writeFailed) {
            result.writeFailed = true;
            result.writeErrorNumber = errno;
        }
    }
    return result;
}

}  // namespace wayfold
