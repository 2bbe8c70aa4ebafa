// Posting and dispatching messages of one to four words to a few observers:
// messages per second, and heap allocations per message (the goal is none in
// steady state).
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"

using kvbench::allocations;

namespace {

// Four names re-posted every round, words 1..4, three exact observers of
// each name and one wildcard observer.
void BM_PostAndDispatch(benchmark::State& state) {
    const int words = int(state.range(0));
    MessageBoard board("MB/bench");
    const String names[4] = {"game:score", "ui:volume", "level:timer", "camera:fov"};
    long sum = 0;
    Vector<RefPtr<Token>, 20> tokens;
    for (int n = 0; n < 4; ++n)
        for (int o = 0; o < 3; ++o)
            tokens.push_back(board.observe(
                names[n], makeMessageFnCallback([&sum](const Message* m) { sum += m->value.words.data[0]; })));
    tokens.push_back(
        board.observe("game:*", makeMessageFnCallback([&sum](const Message* m) { sum += int(m->value.size()); })));
    // warm up: every name delivered once
    for (int n = 0; n < 4; ++n) board.post(names[n]).appendInt(n);
    board.dispatch();

    long before = allocations.load();
    long messages = 0;
    for (auto _ : state) {
        for (int n = 0; n < 4; ++n) {
            MessageValue& v = board.post(names[n]);
            for (int w = 0; w < words; ++w) v.appendInt(w + n);
        }
        board.dispatch();
        messages += 4;
    }
    long after = allocations.load();
    benchmark::DoNotOptimize(sum);
    state.counters["msgs/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
    state.counters["allocs/msg"] = messages ? double(after - before) / double(messages) : 0.0;
}
BENCHMARK(BM_PostAndDispatch)->Arg(1)->Arg(2)->Arg(4);

// The same through a logic engine's update, one frame per round.
void BM_EngineFrame(benchmark::State& state) {
    LogicEngine engine(nullptr, "bench");
    MessageBoard* board = engine.getMessageBoard();
    long sum = 0;
    RefPtr<Token> t =
        board->observe("tick", makeMessageFnCallback([&sum](const Message* m) { sum += m->value.words.data[0]; }));
    engine.update(true, 0.016f);
    long before = allocations.load();
    long messages = 0;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) board->post("tick").appendInt(i);
        engine.update(true, 0.016f);
        messages += 8;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["msgs/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
    state.counters["allocs/msg"] = messages ? double(allocations.load() - before) / double(messages) : 0.0;
}
BENCHMARK(BM_EngineFrame);

}  // namespace
