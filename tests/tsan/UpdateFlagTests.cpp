// The update flag written by the update thread while the message thread reads it, as the editor's timer
// does. Under ThreadSanitizer any unordered access fails the run.

#include "LoopbackHttpServer.h"
#include "UpdateCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST (UpdateFlag, ReadWhileTheUpdateThreadWritesIt)
{
    // Straight to the loopback server, past any proxy that the environment names.
    setenv ("no_proxy", "127.0.0.1", 1);
    setenv ("NO_PROXY", "127.0.0.1", 1);

    LoopbackHttpServer server ([] (const std::string&, int) { return LoopbackHttpServer::Reply::heldAnswer (202); });
    UpdateCheck check;
    check.start (server.getBaseAddress() + "/korvane_update.php?v=1.0.3");
    ASSERT_TRUE (server.waitForRequests (1));

    std::thread releaser (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            server.release();
        });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    int reads = 0;

    while (! check.getFlag().load() && std::chrono::steady_clock::now() < deadline)
        ++reads;

    releaser.join();
    UpdateCheck::waitForAllThreads();

    EXPECT_TRUE (check.getFlag().load());
    EXPECT_GT (reads, 0);
}
