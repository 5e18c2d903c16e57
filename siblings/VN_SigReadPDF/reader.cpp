#include "reader.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include <qpdf/FileInputSource.hh>
#include <qpdf/QPDFExc.hh>

#include "serializer.h"

namespace vnsig {
namespace {

constexpr long long kMaxFileSize = 0x80000000LL;  // 2 GiB: offsets must fit the callers' int
constexpr size_t kMaxPages = size_t{1} << 21;  // two million pages: far beyond any real document

int NormaliseRotation(long long degrees) {
    long long r = degrees % 360;
    if (r < 0) r += 360;
    return r % 90 == 0 ? static_cast<int>(r) : 0;
}

// A number that is a whole number of degrees; anything else counts as no rotation.
int RotationOf(QPDFObjectHandle value) {
    if (value.isInteger()) return NormaliseRotation(value.getIntValue());
    if (value.isReal()) {
        double d = value.getNumericValue();
        if (std::isfinite(d) && std::fabs(d) < 1e9 && d == std::floor(d))
            return NormaliseRotation(static_cast<long long>(d));
    }
    return 0;
}

bool BoxOf(QPDFObjectHandle value, double box[4]) {
    if (!value.isArray() || value.getArrayNItems() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = value.getArrayItem(i);
        if (!item.isNumber()) return false;
        box[i] = item.getNumericValue();
        if (!std::isfinite(box[i])) return false;
    }
    return true;
}

int CodeOf(const QPDFExc& e) {
    switch (e.getErrorCode()) {
    case qpdf_e_password: return VN_SIGREAD_ERR_ENCRYPTED;
    case qpdf_e_system: return VN_SIGREAD_ERR_OPEN;
    case qpdf_e_unsupported: return VN_SIGREAD_ERR_NOT_PDF;
    default: return VN_SIGREAD_ERR_DAMAGED;
    }
}

// The source opened for reading, with its size and a look at its head.
struct SourceFile {
    std::shared_ptr<InputSource> input;
    int fd = -1;
    ql::port::FileIdentity identity;
    long long size = 0;
    bool hasHeader = false;
    bool linearizedHead = false;  // "/Linearized" within the first KiB
};

int OpenSource(const char* path, SourceFile& source) {
    if (!path || !*path) return VN_SIGREAD_ERR_ARGUMENT;
    // The file layer opens regular files only, without waiting on a FIFO or a device. Unlike the
    // library's own reads, a source reached through a link is read (hosts pass such paths).
    ql::port::File file;
    std::string target = path;
    if (char* real = ::realpath(path, nullptr)) {
        target = real;
        std::free(real);
    }
    if (!file.Open(target, ql::port::File::Mode::Read) || !file.Identity(source.identity)) return VN_SIGREAD_ERR_OPEN;
    FILE* fp = ::fdopen(file.Fd(), "rb");
    if (!fp) return VN_SIGREAD_ERR_OPEN;
    source.fd = file.Release();
    source.size = source.identity.size;
    source.input = std::make_shared<FileInputSource>(path, fp, true);
    if (source.size >= kMaxFileSize) return VN_SIGREAD_ERR_TOO_LARGE;
    char head[1024];
    source.input->seek(0, SEEK_SET);
    size_t got = source.input->read(head, sizeof head);
    std::string text(head, got);
    size_t header = text.find("%PDF-");
    source.hasHeader = header != std::string::npos;
    source.linearizedHead = text.find("/Linearized") != std::string::npos;
    if (!source.hasHeader) return VN_SIGREAD_ERR_NOT_PDF;
    // Readers allow bytes before the header by shifting every offset of the file; an update
    // appended to it would count from the true start. Such a file is not taken.
    return header == 0 ? VN_SIGREAD_OK : VN_SIGREAD_ERR_DAMAGED;
}

}  // namespace

std::unique_ptr<Reader> Reader::Open(const char* path, int& error) {
    std::unique_ptr<Reader> reader(new Reader());
    try {
        error = reader->Load(path);
    } catch (const QPDFExc& e) {
        error = CodeOf(e);
    } catch (...) {
        error = VN_SIGREAD_ERR_DAMAGED;
    }
    if (error != VN_SIGREAD_OK) reader.reset();
    return reader;
}

Reader* Reader::FromHandle(void* handle) {
    auto* reader = static_cast<Reader*>(handle);
    return reader && reader->tag_ == kTag ? reader : nullptr;
}

Reader::~Reader() { tag_ = 0; }

const PageEntry* Reader::Page(int number) const {
    if (number < 1 || number > PageCount()) return nullptr;
    return &pages_[static_cast<size_t>(number - 1)];
}

int Reader::Generation(int number) const {
    auto it = generations_.find(number);
    return it == generations_.end() ? -1 : it->second;
}

bool Reader::Unchanged() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return st.st_size == identity_.size && mtime == identity_.mtimeNs;
}

int Reader::Load(const char* path) {
    SourceFile source;
    if (int rc = OpenSource(path, source); rc != VN_SIGREAD_OK) return rc;
    fd_ = source.fd;
    identity_ = source.identity;
    facts_.nFileSize = source.size;
    long long startXRef = FindFinalStartXRef(*source.input, source.size);
    if (startXRef < 0 || startXRef >= source.size) return VN_SIGREAD_ERR_DAMAGED;

    // No reconstruction: a cross-reference that does not hold as written refuses the file.
    pdf_.setSuppressWarnings(true);
    pdf_.setAttemptRecovery(false);
    pdf_.processInputSource(source.input);
    if (pdf_.isEncrypted()) return VN_SIGREAD_ERR_ENCRYPTED;

    std::string why;
    if (!ReadSectionAt(source.input, startXRef, &pdf_, final_, why)) return VN_SIGREAD_ERR_DAMAGED;
    if (HasEntry(final_.dict, "/Encrypt")) return VN_SIGREAD_ERR_ENCRYPTED;
    trailerDump_ = ValueText(final_.dict) + "\n";

    if (int rc = CollectPages(); rc != VN_SIGREAD_OK) return rc;
    // qpdf reports an object it could not read where the table says as a warning and goes on
    // with null: such a file is damaged, and nothing read from it can be trusted.
    if (pdf_.numWarnings() > 0) return VN_SIGREAD_ERR_DAMAGED;

    facts_.bXRefStream = final_.isStream ? 1 : 0;
    facts_.bHybrid = !final_.isStream && HasEntry(final_.dict, "/XRefStm") ? 1 : 0;
    try {
        facts_.bLinearized = pdf_.isLinearized() ? 1 : 0;
    } catch (...) {
        facts_.bLinearized = 0;
    }
    int maxObject = 0;
    for (auto& [og, entry] : pdf_.getXRefTable()) {
        maxObject = std::max(maxObject, og.getObj());
        generations_[og.getObj()] = og.getGen();
    }
    facts_.nMaxObjectNumber = maxObject;
    QPDFObjectHandle size = final_.dict.getKey("/Size");
    facts_.nTrailerSize = size.isInteger() ? size.getIntValueAsInt() : 0;
    facts_.nStartXRef = static_cast<int>(startXRef);
    facts_.nPageCount = PageCount();
    QPDFObjectHandle form = pdf_.getRoot().getKey("/AcroForm");
    facts_.bHasAcroForm = form.isDictionary() ? 1 : 0;
    facts_.bFieldsIndirect = form.isDictionary() && form.getKey("/Fields").isIndirect() ? 1 : 0;
    facts_.bEncrypted = 0;
    return VN_SIGREAD_OK;
}

int Reader::CollectPages() {
    QPDFObjectHandle root = pdf_.getRoot();
    if (!root.isDictionary()) return VN_SIGREAD_ERR_DAMAGED;
    QPDFObjectHandle top = root.getKey("/Pages");
    if (!top.isIndirect() || !top.isDictionary()) return VN_SIGREAD_ERR_DAMAGED;

    // Depth first, kids in order, carrying the inheritable attributes down.
    struct Pending {
        QPDFObjectHandle node;
        PageEntry inherited;
    };
    std::vector<Pending> stack{{top, PageEntry{}}};
    std::set<QPDFObjGen> seenNodes;
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        QPDFObjectHandle node = item.node;
        // A kid that is missing, not a dictionary or not an object of its own, and a loop, are
        // a tree that readers would have to repair: the page numbers would not be sure.
        if (!node.isIndirect() || !node.isDictionary()) return VN_SIGREAD_ERR_DAMAGED;
        PageEntry entry = item.inherited;
        if (node.hasKey("/Rotate")) entry.rotation = RotationOf(node.getKey("/Rotate"));
        double box[4];
        if (BoxOf(node.getKey("/MediaBox"), box)) {
            entry.hasMediaBox = true;
            std::memcpy(entry.mediaBox, box, sizeof box);
        }
        QPDFObjectHandle kids = node.getKey("/Kids");
        bool isNode = kids.isArray() && !node.getKey("/Type").isNameAndEquals("/Page");
        if (isNode) {
            if (!seenNodes.insert(node.getObjGen()).second) return VN_SIGREAD_ERR_DAMAGED;
            for (int i = kids.getArrayNItems() - 1; i >= 0; --i)
                stack.push_back({kids.getArrayItem(i), entry});
            continue;
        }
        if (pages_.size() >= kMaxPages) return VN_SIGREAD_ERR_DAMAGED;
        entry.object = node.getObjGen();
        pages_.push_back(entry);
    }
    return VN_SIGREAD_OK;
}

int Probe(const char* path, VN_SigReadPDF_Facts& facts) {
    facts = VN_SigReadPDF_Facts{};
    int error = VN_SIGREAD_OK;
    if (auto reader = Reader::Open(path, error)) {
        facts = reader->Facts();
        return VN_SIGREAD_OK;
    }
    // Refused: learn what the bytes say without qpdf's object table.
    try {
        SourceFile source;
        int rc = OpenSource(path, source);
        facts.nFileSize = source.size;
        if (rc != VN_SIGREAD_OK && rc != VN_SIGREAD_ERR_TOO_LARGE) return error;
        long long startXRef = FindFinalStartXRef(*source.input, source.size);
        if (startXRef < 0 || startXRef >= source.size) return error;
        QPDF context;
        context.setSuppressWarnings(true);  // as for a handle: a library writes nothing to stderr
        context.emptyPDF();
        FinalSection section;
        std::string why;
        if (!ReadSectionAt(source.input, startXRef, &context, section, why)) return error;
        facts.bXRefStream = section.isStream ? 1 : 0;
        facts.bHybrid = !section.isStream && HasEntry(section.dict, "/XRefStm") ? 1 : 0;
        facts.bEncrypted = HasEntry(section.dict, "/Encrypt") ? 1 : 0;
        facts.bLinearized = source.linearizedHead ? 1 : 0;
        QPDFObjectHandle size = section.dict.getKey("/Size");
        facts.nTrailerSize = size.isInteger() ? size.getIntValueAsInt() : 0;
        facts.nStartXRef = static_cast<int>(startXRef);
    } catch (...) {
    }
    return error;
}

}  // namespace vnsig
