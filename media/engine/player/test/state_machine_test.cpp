// The state-machine base: entry and exit actions, the refusal to leave the
// stopping state, nested changes from an entry action, and changes racing
// readers.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "state_machine.h"

namespace MIVO {
namespace Media {
namespace {

// Locked, because the racing test changes state on two threads while a third hands messages to the
// same states, and each of those calls can log here.
class Journal {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  // Copies and clears under one lock, so each call returns only what was logged since the previous
  // one. An empty result therefore means no action ran in between.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto lines = lines_;
    lines_.clear();
    return lines;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class RecordingState : public State {
 public:
  RecordingState(const std::string& name, Journal& journal) : State(name), journal_(journal) {}
  void StateEnter() override {
    journal_.Add("enter " + GetStateName());
    // Runs after the enter line is logged, so whatever a nested change logs comes after it.
    if (onEnter) {
      onEnter();
    }
  }
  void StateExit() override { journal_.Add("exit " + GetStateName()); }
  void OnMessageReceived(const InnerMessage& msg) override {
    journal_.Add(GetStateName() + " got " + std::to_string(msg.type));
  }
  std::function<void()> onEnter;

 private:
  Journal& journal_;
};

class StateMachineTest : public ::testing::Test {
 protected:
  // The states are all of one class and differ only in name, so the machine can tell stopping from
  // the others by nothing but that string.
  std::shared_ptr<RecordingState> Make(const std::string& name) {
    return std::make_shared<RecordingState>(name, journal_);
  }
  // Declared before machine_ and so destroyed after it: a state the machine still holds refers to
  // this journal.
  Journal journal_;
  StateMachine machine_;
};

using Lines = std::vector<std::string>;

TEST_F(StateMachineTest, FirstChangeEntersOnlyAndSameStateDoesNothing) {
  auto idle = Make("idle_state");
  EXPECT_EQ(machine_.GetCurrState(), nullptr);
  InnerMessage msg;
  msg.type = INNER_MSG_EOS;
  machine_.HandleMessage(msg);  // no state: dropped
  machine_.ChangeState(idle);
  EXPECT_EQ(journal_.Take(), Lines({"enter idle_state"}));
  machine_.ChangeState(idle);
  machine_.ChangeState(nullptr);
  EXPECT_TRUE(journal_.Take().empty());
  EXPECT_EQ(machine_.GetCurrState(), idle);
  machine_.HandleMessage(msg);
  // The 4 is the number behind INNER_MSG_EOS, so renumbering that enum breaks this line.
  EXPECT_EQ(journal_.Take(), Lines({"idle_state got 4"}));
}

TEST_F(StateMachineTest, StoppingStateIsLeftOnlyForStopped) {
  auto playing = Make("playing_state");
  auto stopping = Make("stopping_state");
  auto stopped = Make("stopped_state");
  auto idle = Make("idle_state");
  machine_.ChangeState(playing);
  machine_.ChangeState(stopping);
  EXPECT_EQ(journal_.Take(), Lines({"enter playing_state", "exit playing_state", "enter stopping_state"}));
  // Refused changes are dropped, not queued: once stopped is entered below, only the stopping and
  // stopped lines appear.
  machine_.ChangeState(idle);
  machine_.ChangeState(playing);
  EXPECT_TRUE(journal_.Take().empty());
  EXPECT_EQ(machine_.GetCurrState(), stopping);
  machine_.ChangeState(stopped);
  EXPECT_EQ(journal_.Take(), Lines({"exit stopping_state", "enter stopped_state"}));
  machine_.ChangeState(idle);
  EXPECT_EQ(machine_.GetCurrState(), idle);
}

TEST_F(StateMachineTest, EntryActionMayChangeStateAgain) {
  auto playing = Make("playing_state");
  auto stopping = Make("stopping_state");
  auto stopped = Make("stopped_state");
  // The nested ChangeState runs on the same thread before the outer one returns, so the machine
  // cannot hold a non-recursive lock across StateEnter.
  stopping->onEnter = [&] {
    // Entered after the switch: the machine already shows this state.
    EXPECT_EQ(machine_.GetCurrState(), stopping);
    machine_.ChangeState(stopped);
  };
  machine_.ChangeState(playing);
  machine_.ChangeState(stopping);
  EXPECT_EQ(journal_.Take(), Lines({"enter playing_state", "exit playing_state", "enter stopping_state",
                                    "exit stopping_state", "enter stopped_state"}));
  EXPECT_EQ(machine_.GetCurrState(), stopped);
}

TEST_F(StateMachineTest, ChangesRacingReadersAlwaysSeeAWholeState) {
  std::vector<std::shared_ptr<RecordingState>> states;
  for (int i = 0; i < 4; i++) {
    states.push_back(Make("state_" + std::to_string(i)));
  }
  std::atomic<bool> done{false};
  std::thread reader([&] {
    InnerMessage msg;
    while (!done) {
      auto curr = machine_.GetCurrState();
      if (curr != nullptr) {
        // Searching from position 0 makes rfind a starts-with test: 0 on a match, npos otherwise.
        EXPECT_EQ(curr->GetStateName().rfind("state_", 0), 0u);
      }
      machine_.HandleMessage(msg);
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; w++) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 500; i++) {
        // Writer 0 asks for states 0, 1, 2, 3 and writer 1 for 1, 2, 3, 0, so both may ask for the
        // same state in a row, which logs nothing.
        machine_.ChangeState(states[(i + w) % states.size()]);
      }
    });
  }
  for (auto& t : writers) {
    t.join();
  }
  done = true;
  reader.join();
  // Each state entered was left before the next one was entered.
  size_t enters = 0;
  size_t exits = 0;
  for (const auto& line : journal_.Take()) {
    enters += line.rfind("enter ", 0) == 0 ? 1 : 0;
    exits += line.rfind("exit ", 0) == 0 ? 1 : 0;
  }
  // The first change has nothing to leave and the last state is never left: three effective
  // changes give three enters and two exits. The reader's "got" lines match neither prefix.
  EXPECT_EQ(exits + 1, enters);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
