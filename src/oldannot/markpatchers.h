// The object-text patchers of the older text and QR-code marks: each takes one dump the host had
// the reader write (a page, the page's /XObject dictionary, the catalog) and answers the object's
// new text. They find where an entry goes with the dictionary reader (a nested dictionary, a
// reference, an array, the dictionary's own end), so a key inside another value, a nested ">>"
// or a value given as a reference never misleads them; a shape they cannot patch soundly fails
// with the reason in `why`. No exception leaves them.
#pragma once

#include <string>
#include <vector>

namespace ql::oldannot {

// A patched dump: the new text (the writer appends "\r\n"), the object's number and the
// generation of its dump's header; `why` tells a failure for the log.
struct MarkPatch {
    std::string text;
    int number = 0;
    int generation = 0;
    std::string why;
};

// The page of the optional-content watermark: graphics state FXE1 (object `extGState`) in its
// /ExtGState (joining an inline dictionary, or a new entry), and, unless the page's /XObject is
// an object of its own (`xobjectIndirect`), form FXX1 (`extGState` + 1) in its /XObject; then
// "/.useBM" removed. Fails when /Resources is absent or a reference, when /ExtGState is a
// reference, when /XObject is a reference while `xobjectIndirect` is clear (or is not one while
// it is set), or when a name is taken already. 1 done, 0 failure.
int AddWaterMarkPageResources(const std::string& pageDump, int extGState, bool xobjectIndirect, MarkPatch& out);
// The page's own /XObject dictionary with FXX1 (`form`) before its closing ">>". 1 / 0.
int AddWaterMarkXObjectRef(const std::string& xobjectDump, int form, MarkPatch& out);
// The catalog with /OCProperties listing group `group` ON for viewing, printing and export,
// before the catalog dictionary's own closing ">>"; a catalog that has /OCProperties fails. 1 / 0.
int AddCatalogOCProperties(const std::string& catalogDump, int group, MarkPatch& out);

// The page of the fixed-text watermark: content stream `content` added to /Contents (absent: the
// page's content; an array: its first element; a single reference R: "[W R content]", where W is
// `wrapOpen`, a stream holding "q" that the caller then writes, and `wrapped` is set), and font
// F1 (`content` + 1) in the inline /Resources' /Font (joining an inline dictionary, or a new
// entry). Fails with `fontIndirect` set (the content would name a font no resource declares),
// when /Resources is absent or a reference, /Font a reference, or F1 taken. 1 / 0.
int AddPageContentsAndFont(const std::string& pageDump, int content, int wrapOpen, bool fontIndirect,
                           MarkPatch& out, bool& wrapped);

// The QR-code image /I1 (`image`): with `xobjectIndirect` the dump is the page's own /XObject
// dictionary and /I1 goes before its end; otherwise the dump is the page, which must have inline
// /Resources, and /I1 joins its inline /XObject (or a new entry). An /XObject given as a
// reference while `xobjectIndirect` is clear, or an /I1 already named, fails. 1 / 0.
int AddQRCodePageXObject(const std::string& dump, bool xobjectIndirect, int image, MarkPatch& out);
// The page with "/Contents `content` 0 R" right after its first "<<" (a page without /Contents).
int AddPageContentsRef(const std::string& pageDump, int content, MarkPatch& out);

// How a page names its content streams.
enum class PageContents { Absent, Single, Array, Other };
// The page's /Contents and the object numbers it references, in order.
PageContents ReadPageContents(const std::string& pageDump, std::vector<int>& refs);

// Whether an /XObject dump can be the page's own: the page's inline /Resources name it by
// reference as /XObject (true also when /Resources is itself a reference, which the page dump
// cannot look into). False for a dump left from another page or file.
bool XObjectDumpMatchesPage(const std::string& pageDump, const std::string& xobjectDump);

}  // namespace ql::oldannot
