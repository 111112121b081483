#include "file_pair.h"

#include <cerrno>
#include <cstring>

#include "file_texts.h"
#include "system_files.h"

namespace wayfold {

namespace {

// An output opened unchanged that is closed, and removed when the open created it, unless it
// was handed over as a stream.
class PendingOutput {
public:
    explicit PendingOutput(const char* path) : path_(path) {}
    ~PendingOutput() {
        if (!handedOver_) system_files::Discard(output_, path_);
    }
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    system_files::UnchangedOutput& get() { return output_; }

    // Starts writing a new file that replaces this one; nullptr (with the error) otherwise.
    std::FILE* StartReplacement(system_files::WholeReplacement& replacement, SystemError& error) {
        std::FILE* file = replacement.Start(path_, output_, error);
        handedOver_ = file != nullptr;
        return file;
    }

    // Empties the file and hands it over as a stream; nullptr (with the error) otherwise.
    std::FILE* EmptyAndWrap(SystemError& error) {
        std::FILE* file = system_files::EmptyAndWrap(output_, error);
        handedOver_ = file != nullptr;
        return file;
    }

private:
    const char* path_;
    system_files::UnchangedOutput output_;
    bool handedOver_ = false;
};

}  // namespace

std::string SystemErrorText(const SystemError& error, const char* fallback) {
    if (system_files::IsFileInUse(error.systemCode)) return file_text::kFileInUse;
    if (error.errorNumber != 0) return std::strerror(error.errorNumber);
    std::string text = system_files::SystemText(error.systemCode);
    return text.empty() ? fallback : text;
}

bool IsOutputStep(FileStep step) {
    return step == FileStep::kOutputIsInput || step == FileStep::kOutputExists || step == FileStep::kOpenOutput;
}

FilePair::FilePair(const char* inputPath) : inputPath_(inputPath) {}

FilePair::~FilePair() = default;

FileStep FilePair::CheckName() {
    if (!inputPath_) return FileStep::kDone;
    extensionAt_ = FindGpxExtension(inputPath_);
    return extensionAt_ == kNoGpxExtension ? FileStep::kNotGpx : FileStep::kDone;
}

std::string FilePair::ProposedOutput() const { return ProposeOutputName(inputPath_, extensionAt_); }

FileStep FilePair::OpenInput() {
    error_ = {};
    if (!inputPath_) {
        input_ = stdin;
        system_files::SetBinary(stdin);
    } else {
        // Opening a folder for reading succeeds on some systems; it is no input file.
        bool ignored = false;
        SystemError lookUpError;
        if (system_files::LookUp(inputPath_, nullptr, ignored, lookUpError) == system_files::PathKind::kFolder) {
            error_.errorNumber = EISDIR;
            return FileStep::kInputIsFolder;
        }
        if (system_files::NamesDevice(inputPath_)) return FileStep::kInputIsDevice;  // opening CON alone takes the console
        // Binary: the conversion core applies the input rules (CR, 0x1A) itself.
        ownedInput_.reset(system_files::Open(inputPath_, "rb", error_));
        if (!ownedInput_) return FileStep::kOpenInput;
        input_ = ownedInput_.get();
        if (!system_files::IsFileOrPipe(input_)) return FileStep::kInputIsDevice;  // never read: it may wait for ever
    }
    blocks_ = std::make_unique<InputBlocks>(input_);
    if (!blocks_->ReadFirstBlock()) {
        error_ = {blocks_->errorNumber(), 0};
        return FileStep::kReadInput;
    }
    if (blocks_->refusedPackingText()) return FileStep::kInputIsPacked;
    return blocks_->isUtf16() ? FileStep::kInputIsUtf16 : FileStep::kDone;  // told by the first block
}

FileStep FilePair::OpenOutput(const char* path, bool replaceExisting, OutputWriting writing) {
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
    PendingOutput opened(path);
    if (!system_files::OpenUnchanged(path, opened.get(), error_)) return RefusalOrOpenError(path, replaceExisting);
    switch (system_files::Compare(opened.get(), input_, error_)) {
        case system_files::Identity::kSame: return FileStep::kOutputIsInput;  // writing would empty the input
        case system_files::Identity::kUnknown: return FileStep::kOpenOutput;
        case system_files::Identity::kDifferent: break;
    }
    if (opened.get().kind == system_files::PathKind::kFile && !opened.get().created && !replaceExisting) {
        return FileStep::kOutputExists;
    }
    if (writing == OutputWriting::kWhole && system_files::IsReplacedWhole(opened.get())) {
        replacement_ = std::make_unique<system_files::WholeReplacement>();
        output_ = opened.StartReplacement(*replacement_, error_);
        if (output_) return FileStep::kDone;
        replacement_.reset();
        // A file this user may write in a folder where he may make no new file: written in
        // place, as the open allowed. Not one that another program holds, nor one whose open
        // the replacement has given up already.
        bool mayWriteInPlace = (error_.errorNumber == EACCES || error_.errorNumber == EPERM) &&
                               !system_files::IsFileInUse(error_.systemCode) && opened.get().handle != -1;
        if (!mayWriteInPlace) return FileStep::kOpenOutput;
        error_ = {};
    }
    ownedOutput_.reset(opened.EmptyAndWrap(error_));
    if (!ownedOutput_) return FileStep::kOpenOutput;
    output_ = ownedOutput_.get();
    return FileStep::kDone;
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

FileConversionResult FilePair::Convert(SkippedWaypointObserver* skipped, ConversionProgress* progress,
                                       const BeforeReplacing& beforeReplacing) {
    std::unique_ptr<char[]> rowBlock;
    if (replacement_) rowBlock.reset(new char[kWholeFileBlockSize]);
    FileConversionResult result =
        ConvertFile(*blocks_, output_, skipped, progress, {rowBlock.get(), rowBlock ? kWholeFileBlockSize : 0});
    auto failed = [&] { return result.readFailed || result.writeFailed; };
    auto writeFailed = [&](int errorNumber) {
        result.writeFailed = true;
        result.writeErrorNumber = errorNumber != 0 ? errorNumber : EIO;
    };
    // Every write is done, and has failed or not, before anything is told.
    if (ownedOutput_) {
        output_ = nullptr;
        errno = 0;
        if (std::fclose(ownedOutput_.release()) != 0 && !failed()) writeFailed(errno);
    }
    SystemError finishError;
    if (replacement_ && !failed() && !replacement_->Complete(finishError)) writeFailed(finishError.errorNumber);
    const bool told = !failed() && (!beforeReplacing || beforeReplacing(result));
    if (replacement_) {
        output_ = nullptr;
        if (!told) {
            replacement_->Abandon();
        } else if (!replacement_->Finish(finishError)) {
            writeFailed(finishError.errorNumber);
            result.rowsKeptIn = replacement_->keptPath();
            result.targetIncomplete = replacement_->targetIncomplete();
        }
        replacement_.reset();
    }
    return result;
}

std::string FilePair::FailureText(FileStep step) const {
    switch (step) {
        case FileStep::kDone: return "";
        case FileStep::kNotGpx: return file_text::kNotGpx;
        case FileStep::kInputIsFolder:
        case FileStep::kOpenInput: return SystemErrorText(error_, file_text::kCannotOpenInput);
        case FileStep::kInputIsDevice: return file_text::kInputIsDevice;
        case FileStep::kReadInput:
            if (blocks_->gzipDamageText()) return blocks_->gzipDamageText();
            return SystemErrorText(error_, file_text::kCannotRead);
        case FileStep::kInputIsUtf16: return file_text::kUtf16Input;
        case FileStep::kInputIsPacked: return blocks_->refusedPackingText();
        case FileStep::kOutputIsInput: return file_text::kOutputIsInput;
        case FileStep::kOutputExists: return file_text::kOutputExists;
        case FileStep::kOpenOutput: return SystemErrorText(error_, file_text::kCannotOpenOutput);
    }
    return file_text::kCannotOpenInput;
}

std::string ReadFailureText(const FileConversionResult& result) {
    if (result.inputIsUtf16) return file_text::kUtf16Input;
    if (result.gzipDamage) return result.gzipDamage;
    return SystemErrorText({result.readErrorNumber, 0}, file_text::kCannotRead);
}

std::string WriteFailureText(const FileConversionResult& result) {
    if (result.targetIncomplete) {
        return SystemErrorText({result.writeErrorNumber, 0}, file_text::kCannotWrite) +
               file_text::kTargetIncompleteRowsIn + result.rowsKeptIn + ".";
    }
    if (!result.rowsKeptIn.empty()) return file_text::kTargetChangedRowsIn + result.rowsKeptIn + ".";
    return SystemErrorText({result.writeErrorNumber, 0}, file_text::kCannotWrite);
}

}  // namespace wayfold
