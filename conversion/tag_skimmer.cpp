#include "tag_skimmer.h"

namespace wayfold {

// Classifies the stretch from the window that holds `from` (in the block) on, or from the
// start of the characters cleaned last: the bytes before them are no part of the text.
void TagSkimmer::ClassifyStretchAt(const TextCursor& cursor, char* from) {
    char* block = cursor.block();
    auto start = static_cast<std::size_t>(from - block) & ~(kTagMarkWindow - 1);
    start = std::max(start, static_cast<std::size_t>(cursor.runStart() - block));
    auto available = static_cast<std::size_t>(cursor.end() - block) - start;
    classified_ = block + start;
    const std::size_t most = (handingOver_ ? kHandOverWindows : kClassifiedWindows) * kTagMarkWindow;
    classifiedSize_ = available < most ? available : most;
    ClassifyTagMarks(classified_, classifiedSize_, marks_);
}

char* TagSkimmer::FindAcrossStretches(TextCursor& cursor, unsigned kind, char* to) {
    for (char* from = cursor.next(); from < to;) {
        std::size_t offset = OffsetInStretch(from);
        if (offset >= classifiedSize_) {
            ClassifyStretchAt(cursor, from);
            offset = static_cast<std::size_t>(from - classified_);
        }
        const auto left = static_cast<std::size_t>(to - from);
        const std::size_t end = classifiedSize_ - offset < left ? classifiedSize_ : offset + left;
        const std::size_t hit = FindMark(Stretch(), kind, offset, end);
        if (hit < end) return classified_ + hit;
        from = classified_ + end;
    }
    return nullptr;
}

}  // namespace wayfold
