// Keys and certificates for the HTTP and time-stamp tests, made once per test program with the
// openssl tool: a test CA and a server certificate it issued (localhost, 127.0.0.1), a second CA
// that no test trusts with its own server certificate, a server certificate of the test CA for
// another host name, a TSA certificate of the test CA (timeStamping), and a signer for PKCS#7
// messages.
#pragma once

#include <string>

namespace qltest {

struct TestPki {
    std::string folder;
    std::string caCert;
    std::string serverCert, serverKey;        // issued by caCert for localhost and 127.0.0.1
    std::string wrongHostCert, wrongHostKey;  // issued by caCert for another host name
    std::string untrustedCert, untrustedKey;  // issued by another CA, for 127.0.0.1
    std::string tsaCert, tsaKey;              // issued by caCert, extendedKeyUsage timeStamping
    std::string signerCert, signerKey;        // self-signed RSA signer of test messages
};

// Made on first use; the files live until the program ends.
const TestPki& SharedPki();

}  // namespace qltest
