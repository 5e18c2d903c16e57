// Online certificate application (key sources -6 and -7): the request to the certificate
// service, signed with the application secret, and the reply that carries a PFX made for the
// user. The reader stores that PFX in a temporary file and points the option document at it.
//
// The service's host ("CertApplyHost", plain HTTP on "CertApplyPort", 8085), the application key
// id ("CertApplyAppKeyId") and secret ("CertApplyAppSecret") are deployment settings. The secret
// is only hashed into the query's "sign", never sent or logged; the URL is logged without its
// query. The issued PFX is written to a new 0600 file (the reply file's name + ".pfx") that the
// operation which asked for it deletes when it is done; the reply file is always deleted here.
#pragma once

#include <string>

#include "port/clock.h"
#include "port/markup.h"

namespace ql {

// The path of the service for a key source: -6 "/vncertservicepq/apply", -7
// "/vncertservicemw/apply"; empty for any other.
const char* CertApplyPath(int keySource);

// The request document: "requestdata" with name (UTF-8), cardtype "Z", cardid, usertype "1",
// vaildtime "1", keytype "2", written as the XML library saves it by default (declaration
// without encoding, one tab per level).
std::string CertApplyRequestDocument(const std::string& nameUtf8, const std::string& userId);

// "%04d%02d%02d%02d%02d%02d" of the UTC time with the day of the month plus one (not carried
// into the month: the 31st gives 32), as the service expects it.
std::string CertApplyTimestamp(const port::SystemTime& utc);

// Upper-case hex SHA-1 of the secret and the parameters, names and values in ascending order of
// the names: secret "appkeyid" id "datatype" "xml" "requestdata" data "requesttype" "1001"
// "timestamp" timestamp. Empty when no digest can be made.
std::string CertApplySignature(const std::string& secret, const std::string& appKeyId,
                               const std::string& requestDataBase64, const std::string& timestamp);

// "?appkeyid=..&requestdata=..&requesttype=1001&datatype=xml&timestamp=..&sign=.." (the base64
// text inserted as it is).
std::string CertApplyQuery(const std::string& appKeyId, const std::string& requestDataBase64,
                           const std::string& timestamp, const std::string& sign);

// Applies for the certificate of key source -6 or -7 with the options' "username" and "userid"
// (children of the root "Params", in this order), stores the issued PFX and adds "pfxfilepath"
// and "pwd" after "userid"; the certificate's subject name goes into the 128-byte name buffer.
// 0 issued; 1 no reply (also: the request could not be made); 2 reply not parseable; 3 no
// "response"; 4 no "status"; 5 status other than "1000"; 6 no "data"; 7 no "signaturecert";
// 8 no "subjectdn"; 9 PFX file not created.
int ApplyCertOnline(int keySource, port::Markup& options, char* pszName);

// The most a user name may take in UTF-8; a longer name is refused before anything is sent.
constexpr size_t kCertApplyMaxNameBytes = 511;

}  // namespace ql
