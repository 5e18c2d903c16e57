// A copy of a source PDF with one update appended, put at the output path whole or not at all:
// the copy is written beside the output (streamed, never through a whole-file buffer), the
// update follows in one write, and only then is the file renamed over the output. A failure on
// the way (a full disk included) leaves the output path as it was and nothing beside it. The
// deletions, comments and watermarks of both interfaces write their outputs through it.
#pragma once

#include <string>
#include <string_view>

#include "pdfgen/objectsource.h"
#include "port/files.h"

namespace ql {

class AppendedCopy {
public:
    enum class Status {
        Ready,
        OutputIsSource,    // the output path names the source, which is never written
        SourceUnreadable,  // missing, not a regular file, or of 2 GiB or more
        SourceChanged,     // not the file the reader opened, or written while it was copied
        OutputUnwritable   // the output path cannot be written (a folder, a link, no room beside it)
    };

    // Opens the source and makes room beside the output. With `expected`, the source must be
    // that very file (the one the reader opened), checked again once it has been copied.
    Status Begin(const std::string& source, const std::string& output, port::ReplacingOutput::Access access,
                 const port::FileIdentity* expected = nullptr);
    // The update appended to `path` itself (the older stamp's in-place form): the copy is made
    // beside it and renamed over it by Commit, so a failure leaves the file as it was.
    Status BeginInPlace(const std::string& path, port::ReplacingOutput::Access access);
    // The source's length (where the update begins) and whether its last byte ends a line.
    long long SourceSize() const { return identity_.size; }
    bool SourceEndsWithLineEnd() const { return endsWithLineEnd_; }
    // Copies the source, appends `update` and renames the file over the output; false leaves the
    // output as it was.
    bool Commit(std::string_view update);
    void Abandon() { out_.Abandon(); }

private:
    Status Open(const std::string& source, const std::string& output, port::ReplacingOutput::Access access,
                const port::FileIdentity* expected, bool inPlace);
    port::File source_;
    port::FileIdentity identity_;
    bool endsWithLineEnd_ = true;
    port::ReplacingOutput out_;
};

// A line for the log: why Begin did not answer Ready.
const char* AppendedCopyStatusText(AppendedCopy::Status status);

// Begin for the newer exports: the copy of the very file `reader` opened (SourceChanged when the
// reader cannot say which, or it changed since); what is not Ready is logged under `name`.
AppendedCopy::Status BeginCopyOfOpenedFile(AppendedCopy& copy, PdfObjectSource& reader, const char* name,
                                           const char* source, const char* output);

}  // namespace ql
