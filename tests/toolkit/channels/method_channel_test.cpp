/*
 * Checks method calls from the application side to a handler on the platform side and the way each
 * answer travels back. A handler gets sole ownership of a result object: the first answer wins,
 * later ones are only logged, and a result destroyed unanswered answers "not implemented" itself.
 * Answers given on the platform thread arrive before InvokeMethod() returns; those from a worker
 * wait for the runner. The remaining tests feed in broken bytes, values that cannot be encoded and
 * a throwing handler, and expect the caller to get an answer even so.
 */
#include "toolkit/channels/method_channel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "tests/toolkit/channels/channel_test_support.h"

namespace toolkit {
namespace {

class MethodChannelTest : public ::testing::Test {
 protected:
  // Invokes method from the application side and returns what arrived by now.
  Answer Invoke(const std::string& method, EncodableValue arguments = EncodableValue()) {
    // The recorder points to this local, so Invoke suits handlers that answer or drop their result
    // before it returns; tests with workers keep an Answer of their own.
    Answer answer;
    caller.InvokeMethod(method, std::make_unique<EncodableValue>(std::move(arguments)),
                        Recorder(&answer));
    return answer;
  }

  LogCapture log;
  LinkedSides sides;
  MethodChannel caller{&sides.application, "xray_client_windows"};
  MethodChannel served{&sides.platform, "xray_client_windows"};
};

TEST_F(MethodChannelTest, DeliversSuccessWithTheArguments) {
  served.SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    // Needs a call that carries a map with a "config" key: std::get throws for another type and
    // at() for a missing key.
    const auto& args = std::get<EncodableMap>(*call.arguments());
    result->Success(EncodableList{call.method_name(), args.at("config")});
  });
  const Answer answer = Invoke("startXray", EncodableMap{{"config", "{}"}});
  EXPECT_EQ(answer.kind, Answer::kSuccess);
  EXPECT_EQ(answer.value, EncodableValue(EncodableList{"startXray", "{}"}));
}

TEST_F(MethodChannelTest, DeliversErrorEnvelopes) {
  served.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
    result->Error("INVALID_ARGUMENTS", "Missing config", EncodableMap{{"hint", int32_t{1}}});
  });
  const Answer answer = Invoke("startXray");
  EXPECT_EQ(answer.kind, Answer::kError);
  EXPECT_EQ(answer.code, "INVALID_ARGUMENTS");
  EXPECT_EQ(answer.message, "Missing config");
  EXPECT_EQ(answer.value, EncodableValue(EncodableMap{{"hint", int32_t{1}}}));
}

TEST_F(MethodChannelTest, AnswersOnlyOnceAndLogsTheRest) {
  served.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
    result->Success(true);
    result->Error("LATE", "ignored");
    result->NotImplemented();
  });
  const Answer answer = Invoke("getVersion");
  EXPECT_EQ(answer.kind, Answer::kSuccess);
  EXPECT_EQ(answer.count, 1);
  // Three answers were tried and one got through, which leaves two log lines.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[0].find("'getVersion' already answered"), std::string::npos);
}

TEST_F(MethodChannelTest, UnansweredAndUnknownCallsAreNotImplemented) {
  served.SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method_name() == "getStats") result->Success(EncodableMap{});
    // Any other method: the result goes unanswered and answers by itself.
  });
  EXPECT_EQ(Invoke("getStats").kind, Answer::kSuccess);
  const Answer unknown = Invoke("frobnicate");
  EXPECT_EQ(unknown.kind, Answer::kNotImplemented);
  // The handler returned without answering, so the destruction of the result gave this one answer.
  EXPECT_EQ(unknown.count, 1);
}

TEST_F(MethodChannelTest, CallsWithoutAHandlerAreNotImplemented) {
  EXPECT_EQ(Invoke("getStats").kind, Answer::kNotImplemented);
  served.SetMethodCallHandler(
      [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->Success(); });
  // Setting a null handler brings back the behaviour of a channel that never had one.
  served.SetMethodCallHandler(nullptr);
  EXPECT_EQ(Invoke("getStats").kind, Answer::kNotImplemented);
}

TEST_F(MethodChannelTest, HandlerStaysAfterTheChannelObjectIsGone) {
  {
    // Setting a handler registers it with the messenger under the channel's name, so it still
    // serves calls once this object is destroyed.
    MethodChannel temporary(&sides.platform, "xray_client_windows");
    temporary.SetMethodCallHandler(
        [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->Success(1); });
  }
  EXPECT_EQ(Invoke("getStats").value, EncodableValue(int32_t{1}));
}

TEST_F(MethodChannelTest, WorkerAnswerArrivesOnThePlatformThread) {
  std::thread worker;
  served.SetMethodCallHandler([&worker](const MethodCall&, std::unique_ptr<MethodResult> result) {
    // The result moves into the thread and outlives the handler call, which returns without an
    // answer.
    worker = std::thread([result = std::move(result)] { result->Success("started"); });
  });
  Answer answer;
  std::thread::id answered_on;
  caller.InvokeMethod("startXray", nullptr,
                      std::make_unique<MethodResultFunctions>(
                          [&](const EncodableValue& value) {
                            answer.value = value;
                            answered_on = std::this_thread::get_id();
                          },
                          nullptr, nullptr));
  worker.join();
  EXPECT_TRUE(answer.value.IsNull()) << "delivered before the platform thread ran its tasks";
  // Exactly one task was waiting, the answer; running it here is what makes the callback run on
  // this thread.
  EXPECT_EQ(sides.runner.RunPending(), 1);
  EXPECT_EQ(answer.value, EncodableValue("started"));
  EXPECT_EQ(answered_on, std::this_thread::get_id());
}

TEST_F(MethodChannelTest, WorkerDroppingItsResultAnswersNotImplementedOnThePlatformThread) {
  std::thread worker;
  served.SetMethodCallHandler([&worker](const MethodCall&, std::unique_ptr<MethodResult> result) {
    // The closure owns the result but never uses it, so the result is dropped unanswered together
    // with the closure.
    worker = std::thread([result = std::move(result)] {});
  });
  Answer answer;
  caller.InvokeMethod("stopXray", nullptr, Recorder(&answer));
  worker.join();
  // The automatic answer also waits for the platform thread, so nothing has arrived yet.
  EXPECT_EQ(answer.kind, Answer::kNone);
  sides.runner.RunPending();
  EXPECT_EQ(answer.kind, Answer::kNotImplemented);
}

TEST_F(MethodChannelTest, RacingAnswersFromManyThreadsGiveOneAnswer) {
  std::vector<std::thread> workers;
  served.SetMethodCallHandler([&workers](const MethodCall&, std::unique_ptr<MethodResult> result) {
    // Turned into shared ownership because eight threads need to hold the same result.
    std::shared_ptr<MethodResult> shared = std::move(result);
    for (int i = 0; i < 8; ++i) {
      workers.emplace_back([shared, i] { shared->Success(int32_t{i}); });
    }
  });
  Answer answer;
  caller.InvokeMethod("testConfig", nullptr, Recorder(&answer));
  // Joined first, so that all eight attempts have been made before the answer is delivered and the
  // log is counted.
  for (auto& w : workers) w.join();
  sides.runner.RunPending();
  // Which thread wins is open, so the value is not checked. Eight attempts less one winner leave
  // seven log lines.
  EXPECT_EQ(answer.kind, Answer::kSuccess);
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(log.lines().size(), 7u);
}

TEST_F(MethodChannelTest, MalformedCallIsAnsweredWithAnError) {
  served.SetMethodCallHandler(
      [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->Success(); });
  std::vector<uint8_t> reply;
  // Sent through the messenger directly, since a MethodChannel would encode a well-formed call.
  sides.application.Send("xray_client_windows", {0x03, 0x01},
                         [&](std::vector<uint8_t> bytes) { reply = bytes; });
  // The reply is an ordinary error envelope, which the codec can decode although the call itself
  // was broken.
  const MethodEnvelope envelope = StandardMethodCodec::GetInstance().DecodeEnvelope(reply);
  EXPECT_FALSE(envelope.success);
  EXPECT_EQ(envelope.error_code, "MALFORMED_CALL");
}

TEST_F(MethodChannelTest, MalformedReplyArrivesAsAnError) {
  // Takes the place of a method handler on this name and replies with a byte that does not decode
  // as an envelope.
  sides.platform.SetMessageHandler(
      "xray_client_windows", [](const std::vector<uint8_t>&, BinaryReply reply) { reply({0x07}); });
  const Answer answer = Invoke("getStats");
  EXPECT_EQ(answer.kind, Answer::kError);
  EXPECT_EQ(answer.code, "MALFORMED_REPLY");
}

TEST_F(MethodChannelTest, UnencodableAnswerBecomesAnError) {
  served.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
    EncodableValue deep = int32_t{0};
    // The bound is inclusive, so the number ends up inside kMaxCodecNestingDepth + 1 lists, one
    // too many to encode; a limit of 2 would give 3 lists.
    for (int i = 0; i <= kMaxCodecNestingDepth; ++i) deep = EncodableList{deep};
    result->Success(deep);
  });
  const Answer answer = Invoke("getStats");
  // The failed encoding is turned into an error answer, so the caller is not left waiting.
  EXPECT_EQ(answer.kind, Answer::kError);
  EXPECT_EQ(answer.code, "ENCODING_FAILED");
}

TEST_F(MethodChannelTest, FailingHandlerIsLoggedAndAnswersNotImplemented) {
  served.SetMethodCallHandler(
      [](const MethodCall&, std::unique_ptr<MethodResult>) { throw std::runtime_error("boom"); });
  // The exception does not reach the caller. The result is destroyed unanswered, which produces
  // this answer, and the exception's text goes to the log.
  EXPECT_EQ(Invoke("getStats").kind, Answer::kNotImplemented);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("boom"), std::string::npos);
}

TEST(MethodResult, DestroyedUnansweredAnswersNotImplementedOnce) {
  Answer answer;
  { MethodResult result(Recorder(&answer), "getVersion"); }
  EXPECT_EQ(answer.kind, Answer::kNotImplemented);
  EXPECT_EQ(answer.count, 1);

  Answer answered;
  {
    MethodResult result(Recorder(&answered), "getVersion");
    result.Success("v");
    EXPECT_TRUE(result.answered());
  }
  EXPECT_EQ(answered.kind, Answer::kSuccess);
  // The destructor adds nothing once an answer has been given.
  EXPECT_EQ(answered.count, 1);
}

}  // namespace
}  // namespace toolkit
