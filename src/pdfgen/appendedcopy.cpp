/*
 * Builds an updated PDF by streaming the source into a pending output, appending the update and
 * publishing the result in a final step. Begin or BeginInPlace must answer Ready before Commit is
 * called. Both go through Open, which records the source's identity; Commit compares against it
 * once the bytes are copied. BeginCopyOfOpenedFile adds the link to the reader, so that offsets
 * taken from the reader's file fit the copied one.
 */
#include "pdfgen/appendedcopy.h"

#include <cstdio>

#include "foundation/log.h"

namespace ql {
namespace {

constexpr long long kMaxFileSize = 0x7FFFFFFFLL;  // every offset of an update is a 32-bit int

}  // namespace

AppendedCopy::Status AppendedCopy::Begin(const std::string& source, const std::string& output,
                                         port::ReplacingOutput::Access access, const port::FileIdentity* expected) {
    return Open(source, output, access, expected, false);
}

AppendedCopy::Status AppendedCopy::BeginInPlace(const std::string& path, port::ReplacingOutput::Access access) {
    return Open(path, path, access, nullptr, true);
}

AppendedCopy::Status AppendedCopy::Open(const std::string& source, const std::string& output,
                                        port::ReplacingOutput::Access access, const port::FileIdentity* expected,
                                        bool inPlace) {
    // Drops whatever an earlier Begin left pending, so one object can be used again.
    out_.Abandon();
    source_.Close();
    if (source.empty() || output.empty()) return Status::SourceUnreadable;
    if (!inPlace && port::SameFile(source, output)) return Status::OutputIsSource;
    if (!source_.Open(source, port::File::Mode::Read) || !source_.Identity(identity_)) return Status::SourceUnreadable;
    // The limit itself is refused: the largest accepted source has 2147483646 bytes.
    if (identity_.size < 0 || identity_.size >= kMaxFileSize) return Status::SourceUnreadable;
    if (expected && *expected != identity_) return Status::SourceChanged;
    // An empty source counts as ending a line, as there is no last byte to read.
    endsWithLineEnd_ = true;
    if (identity_.size > 0) {
        char last = 0;
        if (source_.Seek(identity_.size - 1, SEEK_SET) < 0 || !source_.ReadExact(&last, 1))
            return Status::SourceUnreadable;
        endsWithLineEnd_ = last == '\r' || last == '\n';
    }
    // The output is begun last, so a refused source never touches the output side.
    if (!out_.Begin(output, access)) return Status::OutputUnwritable;
    return Status::Ready;
}

bool AppendedCopy::Commit(std::string_view update) {
    // Commit closes the source at its end, so a second call answers false until a new Begin
    // succeeds.
    if (!source_.IsOpen() || !out_.Out().IsOpen()) return false;
    port::FileIdentity now;
    // The chain stops at the first failure. The identity is read again after copying and before
    // the output is committed, so a source that changed meanwhile is not published.
    bool ok = port::CopyRange(source_, 0, identity_.size, out_.Out()) &&
              out_.Out().WriteAll(update.data(), update.size()) && source_.Identity(now) && now == identity_ &&
              out_.Commit();
    if (!ok) out_.Abandon();
    source_.Close();
    return ok;
}

const char* AppendedCopyStatusText(AppendedCopy::Status status) {
    switch (status) {
        case AppendedCopy::Status::Ready: return "ready";
        case AppendedCopy::Status::OutputIsSource: return "the output path names the source; the source is never written";
        case AppendedCopy::Status::SourceUnreadable: return "the source cannot be read (missing, not a regular file, or of 2 GiB or more)";
        case AppendedCopy::Status::SourceChanged: return "source changed since it was opened";
        case AppendedCopy::Status::OutputUnwritable: return "the output path cannot be written";
    }
    return "unknown";
}

AppendedCopy::Status BeginCopyOfOpenedFile(AppendedCopy& copy, PdfObjectSource& reader, const char* name,
                                           const char* source, const char* output) {
    LogHookProc log = GetLogHook();
    port::FileIdentity opened;
    SourceState state = reader.SourceIdentity(opened);
    // Both other states return SourceChanged; only the log line tells them apart.
    if (state != SourceState::Unchanged) {
        log("%s...%s", name,
            state == SourceState::Changed ? "source changed since it was opened"
                                          : "the reader cannot say which file it opened");
        return AppendedCopy::Status::SourceChanged;
    }
    // Passing the reader's identity makes Open compare it with the file now at `source`, which
    // catches a path that has come to name another file.
    AppendedCopy::Status status = copy.Begin(source, output, port::ReplacingOutput::Access::HostFile, &opened);
    if (status != AppendedCopy::Status::Ready) log("%s...%s", name, AppendedCopyStatusText(status));
    return status;
}

}  // namespace ql
