#include "LoopbackHttpServer.h"
#include "UpdateCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace
{
using Reply = LoopbackHttpServer::Reply;
using Answer = UpdateCheck::Answer;
using Clock = std::chrono::steady_clock;

class UpdateCheckTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Straight to the loopback servers, past any proxy that the environment names.
        setenv ("no_proxy", "127.0.0.1", 1);
        setenv ("NO_PROXY", "127.0.0.1", 1);
    }

    void TearDown() override { UpdateCheck::waitForAllThreads(); }

    /** The endpoint's path and query, asked of a loopback server over plain HTTP. */
    static std::string endpointOn (const std::string& base)
    {
        const auto endpoint = UpdateCheck::getEndpointAddress();
        return base
               + endpoint.fromFirstOccurrenceOf ("://", false, false)
                     .fromFirstOccurrenceOf ("/", true, false)
                     .toStdString();
    }

    static LoopbackHttpServer::Responder always (Reply reply)
    {
        return [reply] (const std::string&, int) { return reply; };
    }

    static LoopbackHttpServer::Responder redirects (int hops)
    {
        return [hops] (const std::string&, int number)
        { return number < hops ? Reply::redirect ("/hop/" + std::to_string (number + 1)) : Reply::answer (202); };
    }

    static double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }
};

TEST_F (UpdateCheckTest, AsksTheMakersHostOverHttpsForThisVersion)
{
    const auto endpoint = UpdateCheck::getEndpointAddress();
    const auto page = UpdateCheck::getWebPageAddress();

    EXPECT_TRUE (endpoint.startsWith ("https://")) << endpoint;
    EXPECT_TRUE (endpoint.endsWith ("/korvane_update.php?v=1.0.3")) << endpoint;
    EXPECT_EQ (page + "korvane_update.php?v=1.0.3", endpoint);
    EXPECT_TRUE (page.startsWith ("https://") && page.endsWith ("/") && page.length() > 9) << page;
}

TEST_F (UpdateCheckTest, SendsOneBareGetThroughCurl)
{
    LoopbackHttpServer server (always (Reply::answer (202)));
    ASSERT_EQ (Answer::newerVersion, UpdateCheck::ask (endpointOn (server.getBaseAddress())));

    const auto requests = server.getRequests();
    ASSERT_EQ (1u, requests.size());

    const auto lines = juce::StringArray::fromLines (requests[0]);
    EXPECT_EQ (juce::String ("GET /korvane_update.php?v=1.0.3 HTTP/1.1"), lines[0]);

    // Only what curl sends by itself: no header of the plug-in's own.
    juce::StringArray names;

    for (int i = 1; i < lines.size(); ++i)
        names.add (lines[i].upToFirstOccurrenceOf (":", false, false));

    EXPECT_EQ (juce::String ("Host User-Agent Accept"), names.joinIntoString (" "));
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("\nUser-Agent: curl/")) << requests[0];
}

struct StatusCase
{
    const char* name;
    std::function<LoopbackHttpServer::Responder()> responder;
    Answer expected;
};

TEST_F (UpdateCheckTest, OnlyStatus202MeansANewerVersion)
{
    const std::vector<StatusCase> cases {
        { "202 empty", [] { return always (Reply::answer (202)); }, Answer::newerVersion },
        { "202 large body", [] { return always (Reply::answer (202, std::string (4 << 20, 'x'))); },
          Answer::newerVersion },
        { "200", [] { return always (Reply::answer (200, "a newer version")); }, Answer::noNewerVersion },
        { "204", [] { return always (Reply::answer (204)); }, Answer::noNewerVersion },
        { "404", [] { return always (Reply::answer (404, "not here")); }, Answer::noNewerVersion },
        { "500", [] { return always (Reply::answer (500)); }, Answer::noNewerVersion },
        { "1 redirect to 202", [] { return redirects (1); }, Answer::newerVersion },
        { "5 redirects to 202", [] { return redirects (5); }, Answer::newerVersion },
        { "6 redirects", [] { return redirects (6); }, Answer::noAnswer },
    };

    for (const auto& c : cases)
    {
        LoopbackHttpServer server (c.responder());
        EXPECT_EQ (c.expected, UpdateCheck::ask (endpointOn (server.getBaseAddress()))) << c.name;
    }

    const auto refused = "http://127.0.0.1:" + std::to_string (LoopbackHttpServer::findRefusingPort());
    EXPECT_EQ (Answer::noAnswer, UpdateCheck::ask (endpointOn (refused))) << "refused port";
}

TEST_F (UpdateCheckTest, GivesUpOnASilentServerAfterTheTimeOut)
{
    LoopbackHttpServer server (always (Reply::heldAnswer (202)));
    const auto start = Clock::now();

    EXPECT_EQ (Answer::noAnswer, UpdateCheck::ask (endpointOn (server.getBaseAddress())));

    const auto seconds = secondsSince (start);
    EXPECT_GE (seconds, 2.5);
    EXPECT_LT (seconds, 10.0);
    EXPECT_EQ (1u, server.getRequests().size());
}

TEST_F (UpdateCheckTest, RefusesACertificateThatNobodyVouchesFor)
{
    const auto folder = juce::File::createTempFile ("korvane-tls");
    ASSERT_TRUE (folder.createDirectory());
    const auto key = folder.getChildFile ("key.pem").getFullPathName();
    const auto certificate = folder.getChildFile ("certificate.pem").getFullPathName();

    // Self-signed, but right for the address asked: only the missing trust can refuse it.
    juce::ChildProcess maker;
    ASSERT_TRUE (maker.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                  key, "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1",
                                                  "-addext", "subjectAltName=IP:127.0.0.1" }));
    maker.readAllProcessOutput();
    ASSERT_EQ (0u, maker.getExitCode());

    const auto port = LoopbackHttpServer::findRefusingPort();
    // Two connections: one asked directly, one by an update thread.
    juce::ChildProcess server;
    ASSERT_TRUE (server.start (juce::StringArray { "openssl", "s_server", "-accept", "127.0.0.1:" + juce::String (port),
                                                   "-cert", certificate, "-key", key, "-naccept", "2", "-www" }));
    const std::unique_ptr<juce::ChildProcess, void (*) (juce::ChildProcess*)> stopServer (&server, [] (auto* process)
                                                                                          { process->kill(); });

    // It says ACCEPT once it listens; byte by byte, since a read waits until its buffer is full.
    juce::String output;
    char byte = 0;

    while (! output.contains ("ACCEPT") && server.readProcessOutput (&byte, 1) == 1)
        output += juce::String::charToString ((juce::juce_wchar) (unsigned char) byte);

    ASSERT_TRUE (output.contains ("ACCEPT")) << output;

    const auto address = "https://127.0.0.1:" + std::to_string (port) + "/korvane_update.php?v=1.0.3";
    EXPECT_EQ (Answer::noAnswer, UpdateCheck::ask (address));

    UpdateCheck check;
    check.start (address);
    UpdateCheck::waitForAllThreads();
    EXPECT_FALSE (check.getFlag().load());

    // Both handshakes reached the server, and the client turned the certificate down each time.
    output += server.readAllProcessOutput();
    int refusals = 0;

    for (const auto& line : juce::StringArray::fromLines (output))
        refusals += line.contains ("alert unknown ca") ? 1 : 0;

    EXPECT_EQ (2, refusals) << output;
    folder.deleteRecursively();
}

TEST_F (UpdateCheckTest, FlagFollowsTheAnswerOfItsOwnRequest)
{
    // Two windows opened one after the other: the first is told 202, the second 404.
    LoopbackHttpServer server ([] (const std::string&, int number) { return Reply::answer (number == 0 ? 202 : 404); });

    UpdateCheck first;
    EXPECT_FALSE (first.getFlag().load());
    first.start (endpointOn (server.getBaseAddress()));
    UpdateCheck::waitForAllThreads();

    UpdateCheck second;
    second.start (endpointOn (server.getBaseAddress()));
    UpdateCheck::waitForAllThreads();

    EXPECT_TRUE (first.getFlag().load());
    EXPECT_FALSE (second.getFlag().load());

    UpdateCheck unanswered;
    unanswered.start (endpointOn ("http://127.0.0.1:" + std::to_string (LoopbackHttpServer::findRefusingPort())));
    UpdateCheck::waitForAllThreads();
    EXPECT_FALSE (unanswered.getFlag().load());
}

/** While it lives, new threads ask for more stack than the machine has, and the system refuses them. */
struct ThreadsRefused
{
    ThreadsRefused()
    {
        pthread_getattr_default_np (&saved);
        pthread_attr_init (&huge);
        pthread_attr_setstacksize (&huge, (size_t) 1 << 46);
        pthread_setattr_default_np (&huge);
    }

    ~ThreadsRefused()
    {
        pthread_setattr_default_np (&saved);
        pthread_attr_destroy (&huge);
        pthread_attr_destroy (&saved);
    }

    pthread_attr_t saved, huge;
};

TEST_F (UpdateCheckTest, NoThreadMeansNoCheck)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's runtime starts threads its own way";
#endif

    LoopbackHttpServer server (always (Reply::answer (202)));
    UpdateCheck check;

    {
        const ThreadsRefused refused;
        EXPECT_THROW (std::thread ([] {}).join(), std::system_error);
        check.start (endpointOn (server.getBaseAddress()));
    }

    UpdateCheck::waitForAllThreads();
    EXPECT_FALSE (check.getFlag().load());
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (UpdateCheckTest, ARefusedThreadAfterAFinishedOneEndsNothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's runtime starts threads its own way";
#endif

    // One window's check has finished but is not joined yet when the next window's thread is refused: the
    // start that reaps the finished thread must not end the process.
    LoopbackHttpServer server (always (Reply::answer (202)));
    UpdateCheck finished;
    finished.start (endpointOn (server.getBaseAddress()));

    for (int i = 0; i < 500 && ! finished.getFlag().load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    ASSERT_TRUE (finished.getFlag().load());
    // The flag is written just before the thread marks itself finished.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    UpdateCheck refused;
    {
        const ThreadsRefused noThreads;
        refused.start (endpointOn (server.getBaseAddress()));
    }

    // The registry still works: a later window gets its answer.
    UpdateCheck later;
    later.start (endpointOn (server.getBaseAddress()));
    UpdateCheck::waitForAllThreads();

    EXPECT_FALSE (refused.getFlag().load());
    EXPECT_TRUE (later.getFlag().load());
    EXPECT_EQ (2u, server.getRequests().size());
}

TEST_F (UpdateCheckTest, OwnerGoesAtOnceWhileTheRequestHangsAndTheLateAnswerFindsNothing)
{
    // 200 windows closed while their requests hang; all at once, since every request takes curl's 100 ms
    // start. The server answers 202 only after every owner has gone.
    constexpr size_t owners = 200;
    LoopbackHttpServer server (always (Reply::heldAnswer (202, "late")));
    std::vector<std::unique_ptr<UpdateCheck>> checks;

    for (size_t i = 0; i < owners; ++i)
    {
        checks.push_back (std::make_unique<UpdateCheck>());
        checks.back()->start (endpointOn (server.getBaseAddress()));
    }

    ASSERT_TRUE (server.waitForRequests (owners));
    double slowest = 0;

    for (auto& check : checks)
    {
        const auto start = Clock::now();
        check.reset();
        slowest = std::max (slowest, secondsSince (start));
    }

    server.release();
    UpdateCheck::waitForAllThreads();

    // Had an owner waited for its request, it would have waited until the time-out.
    EXPECT_LT (slowest, 0.5);
    RecordProperty ("slowest_owner_destruction_ms", juce::String (slowest * 1000.0, 3).toStdString());
}
} // namespace
