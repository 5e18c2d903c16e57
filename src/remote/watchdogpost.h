// The threaded POST with a watchdog: a form POST whose exchange runs on a worker thread while the
// caller watches how many reply bytes arrive, so that a server that accepts and then goes silent
// cannot hang the caller. The only thread the library starts.
//
// The caller waits for the worker in periods of the setting "PostWatchdogPeriodMs" (30000). After
// each period in which the worker still runs, it compares the received byte count with the count
// at the previous check (0 at the start): no new bytes, and it cancels. Cancelling sets the job's
// flag; nothing is closed from the caller's thread, and the worker, which ends within about a
// second of the flag, is always joined. Caller and worker share the job, so the worker never
// touches a frame that is gone. The watchdog is this road's stall rule: the worker's transfer has
// no low-speed abort (the connect time-out and the reply limit stay).
//
// The body is text up to its first NUL; every "+" is sent as "%2B" and nothing else is encoded.
// No log line holds the body (it carries the service's authorisation code) or the URL's query.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ql {

// Results of PostDataToServiceEx.
enum PostToServiceResult {
    kPostToServiceOk = 0,          // status 200; the reply body is in the reply file
    kPostToServiceBadUrl = 1,      // the URL does not parse; nothing was sent, no thread started
    kPostToServiceStalled = 2,     // the watchdog cancelled the transfer
    kPostToServiceNoExitCode = 3,  // the worker's exit code is not available (it did not start)
    kPostToServiceFailed = 4,      // the worker ended with a failure
    kPostToServiceException = 5    // an exception while the request was being prepared
};

// Exit codes of PostDataToServiceThreadProc.
enum PostToServiceExit {
    kPostExitOk = 0,           // status 200; the reply body is in the reply file
    kPostExitNoConnection = 1, // no connection to the server
    kPostExitNoRequest = 2,    // opening the request failed (the HTTP layer opens it with the
                               // connection, so this does not occur; kept for the table)
    kPostExitSendFailed = 3,   // sending the request failed
    kPostExitNotOk = 4,        // a status other than 200; the reply file has been deleted
    kPostExitException = 5     // the exchange broke off (also: cancelled by the watchdog)
};

// One request handed from the caller to the worker; both hold it until both are done with it.
struct PostDataToServiceJob {
    std::string headerBlock;  // form content type and length, as the POST helpers write it
    std::string bodyText;     // the escaped body
    std::string server;       // host from the URL parse
    std::string user;         // always empty
    std::string password;     // always empty
    std::string objectPath;   // path and query from the URL parse
    std::vector<char> body;   // the escaped body's bytes, without a NUL
    int bodyLength = 0;
    uint32_t port = 0;
    bool httpsUrl = false;    // the URL named https (the HTTP layer never sends it in the clear)
    std::string replyFile;

    std::atomic<bool> cancel{false};      // set by the caller; the worker's transfer ends soon after
    std::atomic<uint32_t> received{0};    // reply bytes read so far; written by the worker only

    // The worker's end, reported under the mutex.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int exitCode = -1;
};

// "+" becomes "%2B"; every other byte stays.
std::string EscapePlusSigns(const std::string& body);

// The worker: one exchange over the job, its exit code as the table above.
int PostDataToServiceThreadProc(PostDataToServiceJob& job);

// Posts `body` (a form, escaped as above) to `url` on a worker and watches it; the reply body goes
// into `replyFile`. Answers the results above.
int PostDataToServiceEx(const std::string& url, const char* body, const std::string& replyFile);

}  // namespace ql
