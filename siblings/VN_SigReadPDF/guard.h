// The frame of every entry: no exception leaves it; an exception becomes a status code and the
// entry's output files are deleted. Also the shared bodies of entries that the work-file calls
// reuse.
#pragma once

#include <new>

#include <qpdf/QPDFExc.hh>

#include "VN_SigReadPDF.h"
#include "outputs.h"

namespace vnsig {

template <typename Body>
int Guarded(Outputs* outputs, Body body) {
    int code;
    try {
        return body();
    } catch (const QPDFExc& e) {
        code = e.getErrorCode() == qpdf_e_system ? VN_SIGREAD_ERR_OPEN : VN_SIGREAD_ERR_DAMAGED;
    } catch (const std::bad_alloc&) {
        code = VN_SIGREAD_ERR_INTERNAL;
    } catch (...) {
        code = VN_SIGREAD_ERR_OBJECT;  // an object without a text form, nested too deeply
    }
    if (outputs) {
        try {
            outputs->Fail(code);
        } catch (...) {
        }
    }
    return code;
}

// VN_SignPDF_New_OnUserGetObjData (annotsPath may be null: OnUserGetObjData).
int GetObjData(int page, int* prevOffset, const char* pagePath, const char* catalogPath,
               const char* trailerPath, const char* annotsPath, void* handle);
// VN_SignPDF_New_GetSigFlags.
int GetSigFlags(const char* path, void* handle);

}  // namespace vnsig
