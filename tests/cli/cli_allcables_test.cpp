// The bench of several cables, `pellquin program --repeat --all-cables`, as the built program
// against several simulated remotes, each on its own pseudo-terminal and cable of one fake device
// tree: every cable's remote gets the exchange of a single `program` run, byte for byte; what
// befalls one cable (a remote of another type, a silent one, the cable pulled mid-remote) stays
// in its own lines; a cable plugged in while the bench runs is taken; Ctrl+C while remotes are
// mid-write names each one left half-written.
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

#include "tests/cli/cablerack.h"
#include "tests/cli/codefile.h"

using namespace corvana::test;

namespace {

// The full image: 448 blocks, 450 frames with the device-type check and the prepare command.
const int kEnd = 0x7FFF;
const int kBlocks = 448;

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class AllCables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // What one remote receives from a single `program` run.
        CableRack single;
        ASSERT_TRUE(single.plug(1));
        const std::string code = single.dir().write("PQD_12345.hex", codeFile(kEnd));
        Pellquin once(single, {"program", code, "--type", "00"});
        ASSERT_TRUE(once.started());
        ASSERT_TRUE(once.await([&] { return count(once.out(), "\n") == 1; })) << once.err();
        reference = single.frames(1);
        ASSERT_EQ(reference.size(), 2u + kBlocks);
    }
    static inline std::vector<std::string> reference;

    Pellquin& startBench() {
        code = rack->dir().write("PQD_12345.hex", codeFile(kEnd));
        bench = std::make_unique<Pellquin>(
            *rack,
            std::vector<std::string>{"program", code, "--type", "00", "--repeat", "--all-cables"});
        EXPECT_TRUE(bench->started());
        return *bench;
    }

    // The line cable `k` printed for remote 1, or "".
    std::string remoteLine(int k) const {
        const std::string head = rack->name(k) + "    1  ";
        const size_t at = bench->out().find(head);
        return at == std::string::npos ? ""
                                       : bench->out().substr(at, bench->out().find('\n', at) - at);
    }

    // Cable `k`'s frames: device-type probes, then the single run's exchange (all of it, or the
    // first `cut` frames when the run was cut), then probes again only after a whole exchange.
    void expectExchange(int k, std::optional<size_t> cut = std::nullopt) const {
        const size_t n = cut ? *cut : reference.size();
        // The simulator records a frame once it has answered it: the last may still be on its way.
        const auto recorded = [&] {
            const auto f = rack->frames(k);
            const auto at = std::find(f.begin(), f.end(), reference[1]);
            return at != f.end() && at != f.begin() && static_cast<size_t>(f.end() - at) + 1 >= n;
        };
        bench->await(recorded);
        const auto frames = rack->frames(k);
        const auto prepare = std::find(frames.begin(), frames.end(), reference[1]);
        ASSERT_NE(prepare, frames.end()) << "cable " << k << " got no prepare command";
        const auto first = prepare - 1;
        for (auto f = frames.begin(); f != first; ++f)
            EXPECT_EQ(*f, reference[0]) << "cable " << k << ": a frame before the run";
        ASSERT_GE(static_cast<size_t>(frames.end() - first), n) << "cable " << k;
        EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + static_cast<long>(n), first))
            << "cable " << k << ": the exchange differs from a single run's";
        auto after = first + static_cast<long>(n);
        // A cut run's last frame may have gone out unanswered: the simulator on Linux records
        // what it answered, the one the Windows tests drive everything it received.
        if (cut && after != frames.end() && n < reference.size() && *after == reference[n])
            ++after;
        for (auto f = after; f != frames.end(); ++f) {
            EXPECT_FALSE(cut) << "cable " << k << ": a frame after the run was cut";
            EXPECT_EQ(*f, reference[0]) << "cable " << k << ": not a probe after the run";
        }
    }

    // The blocks a failed remote's line says were sent before it broke off.
    size_t sentOf(int k) const {
        const std::string line = remoteLine(k);
        return static_cast<size_t>(std::atoi(line.c_str() + rack->name(k).size() + 17));
    }

    std::unique_ptr<CableRack> rack = std::make_unique<CableRack>();
    std::string code;
    std::unique_ptr<Pellquin> bench; // ends before the rack's simulators
};

// The case to show: three cables, three remotes at once, each the exchange of a single run; a
// fourth cable plugged in meanwhile is taken and programmed alike.
TEST_F(AllCables, EveryCableProgramsItsRemoteAndACablePluggedInIsTaken) {
    for (int k = 1; k <= 3; ++k)
        ASSERT_TRUE(rack->plug(k));
    Pellquin& p = startBench();
    ASSERT_TRUE(p.await([&] { return count(p.out(), " programmed\n") == 3; }))
        << p.out() << p.err();
    ASSERT_TRUE(rack->plug(4));
    ASSERT_TRUE(p.await([&] {
        return count(p.out(), " programmed\n") == 4 && count(p.err(), ": remote 1 done: ") == 4;
    })) << p.out()
        << p.err();
    for (int k = 1; k <= 4; ++k) {
        expectExchange(k);
        EXPECT_NE(remoteLine(k).find("448/448 blocks"), std::string::npos) << remoteLine(k);
        EXPECT_NE(p.err().find("pellquin: " + rack->name(k) + ": remote 1 done: disconnect it"),
                  std::string::npos)
            << p.err();
    }
    EXPECT_EQ(p.interrupt(), 130);
    for (int k = 1; k <= 4; ++k)
        EXPECT_NE(p.out().find("bench: " + rack->name(k) + ": 1 programmed, 0 failed, "),
                  std::string::npos)
            << p.out();
    EXPECT_NE(p.out().find("bench: 4 programmed, 0 failed, total time 0:00:"), std::string::npos)
        << p.out();
    EXPECT_EQ(p.out().find("half-written"), std::string::npos) << p.out();
    // Every line names its cable; nothing redraws itself off a terminal.
    for (const std::string& l : linesOf(p.out() + p.err()))
        EXPECT_TRUE(l.empty() || l.rfind("COM", 0) == 0 || l.rfind("pellquin: COM", 0) == 0 ||
                    l.rfind("bench: ", 0) == 0 || l.rfind("pellquin: bench mode", 0) == 0)
            << l;
    EXPECT_EQ(p.err().find('\r'), std::string::npos);
    EXPECT_EQ(p.err().find('\x1b'), std::string::npos);
}

// What befalls one cable stays on its lines; the cables beside it program their remotes.
TEST_F(AllCables, AFaultOnOneCableStaysOnItsLines) {
    // In the texts "NAME" stands for cable 2's name, "PORT" for its port.
    struct Row {
        const char* what;
        std::vector<std::string> options; // for cable 2
        std::string says;                 // on cable 2's lines
        std::string summary;              // cable 2's summary line after its name
    } rows[] = {
        {"a remote of another type",
         {"--type", "01"},
         "pellquin: NAME: the remote on PORT is not of device type 00 (TV1): it answered "
         "02 24 15 00 03; waiting for one that is",
         ": 0 programmed, 0 failed, "},
        {"a silent remote",
         {"--silent"},
         "pellquin: NAME: waiting for a remote of device type 00 (TV1) to answer",
         ": 0 programmed, 0 failed, "},
        // frame 1 is the bench's probe, then the check, the prepare command and the blocks
        {"the cable pulled mid-remote",
         {"--vanish-at", "60"},
         "pellquin: NAME: cable gone, its loop ends: 0 programmed, 1 failed, ",
         ": 0 programmed, 1 failed, "},
    };
    const auto named = [&](std::string text) {
        for (const auto& [key, value] : {std::pair{std::string("NAME"), rack->name(2)},
                                         std::pair{std::string("PORT"), rack->port(2)}})
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        return text;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        bench.reset();
        rack.reset(); // each row on a rack of its own, made once the last one is gone
        rack = std::make_unique<CableRack>();
        ASSERT_TRUE(rack->plug(1));
        ASSERT_TRUE(rack->plug(2, row.options));
        ASSERT_TRUE(rack->plug(3));
        const std::string says = named(row.says);
        const bool pulled = std::string(row.what) == "the cable pulled mid-remote";
        Pellquin& p = startBench();
        if (pulled) {
            // The remote vanished with its pseudo-terminal; its bridge goes from the list too.
            ASSERT_TRUE(p.await([&] { return remoteLine(2).find("failed") != std::string::npos; }))
                << p.out() << p.err();
            rack->unplug(2);
        }
        ASSERT_TRUE(p.await([&] {
            return count(p.out(), " programmed\n") == 2 && p.err().find(says) != std::string::npos;
        })) << p.out()
            << p.err();
        for (int k : {1, 3})
            expectExchange(k);
        EXPECT_EQ(p.interrupt(), 130);
        EXPECT_NE(p.out().find("bench: " + rack->name(2) + row.summary), std::string::npos)
            << p.out();
        EXPECT_NE(p.out().find("bench: 2 programmed, "), std::string::npos) << p.out();
        EXPECT_EQ(count(p.err(), says), 1u) << p.err();
        if (!pulled) {
            for (const auto& f : rack->frames(2))
                EXPECT_EQ(f, reference[0]) << "only device-type probes reach cable 2";
            continue;
        }
        // Truthfully failed, and said to hold part of the code: block 57 went out, and the
        // remote vanished with it unanswered.
        expectExchange(2, 58);
        const std::string line = remoteLine(2);
        EXPECT_NE(line.find(" 57/448 blocks "), std::string::npos) << line;
        EXPECT_NE(line.find("failed: "), std::string::npos) << line;
        EXPECT_NE(line.find("; left half-written (57/448 blocks)"), std::string::npos) << line;
        EXPECT_NE(p.out().find("(cable pulled)"), std::string::npos) << p.out();
        EXPECT_NE(p.out().find("bench: remote 1 (57/448 blocks) on " + rack->name(2) +
                               " left half-written"),
                  std::string::npos)
            << p.out();
    }
}

// Ctrl+C while two remotes are being written: both loops stop after the block on their way,
// and each remote is named as left half-written, on its line and in the summary.
TEST_F(AllCables, InterruptWhileTwoRemotesAreMidWriteNamesBoth) {
    for (int k = 1; k <= 2; ++k) {
        ASSERT_TRUE(rack->plug(k));
        ASSERT_TRUE(rack->command(k, "paced on"));
    }
    Pellquin& p = startBench();
    ASSERT_TRUE(p.await([&] { return rack->frames(1).size() > 8 && rack->frames(2).size() > 8; }))
        << p.err();
    EXPECT_EQ(p.interrupt(), 130);
    for (int k = 1; k <= 2; ++k) {
        const std::string line = remoteLine(k);
        const size_t sent = sentOf(k);
        EXPECT_GT(sent, 0u) << line;
        EXPECT_LT(sent, static_cast<size_t>(kBlocks)) << line;
        const std::string part = std::to_string(sent) + "/448 blocks";
        EXPECT_NE(line.find("failed: interrupted after " + std::to_string(sent) +
                            " of 448 blocks; "
                            "left half-written (" +
                            part + ")"),
                  std::string::npos)
            << line;
        EXPECT_NE(p.out().find("bench: remote 1 (" + part + ") on " + rack->name(k) +
                               " left half-written: program it again"),
                  std::string::npos)
            << p.out();
        expectExchange(k, 2 + sent);
    }
    EXPECT_NE(p.out().find("bench: 0 programmed, 2 failed, total time "), std::string::npos)
        << p.out();
}

} // namespace
