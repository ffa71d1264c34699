/*
 * Checks how provided objects are created, looked up and kept up to date. The app function puts a
 * lazily created Connection, a borrowed Locale and an Account derived from both above a child, and
 * counts the creations. A test then changes a source, pumps a frame and looks at which builders
 * ran again and what the derived object was fed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/provider.h"

namespace toolkit {
namespace {

class Connection : public ChangeNotifier {
 public:
  int status = 0;
  // The value is stored before the listeners are told, so whoever reads it in response sees the
  // new one.
  void set(int s) {
    status = s;
    notifyListeners();
  }
  std::string import(const std::string& link) { return "imported " + link + " at " + std::to_string(status); }
};

class Locale : public ChangeNotifier {
 public:
  std::string code = "en";
  void set(std::string c) {
    code = std::move(c);
    notifyListeners();
  }
};

class Account : public ChangeNotifier {
 public:
  // Filled in by the update step of the proxy in app, not by the account itself.
  std::function<std::string(const std::string&)> syncCallback;
  std::string language;
  int updates = 0;
};

struct Counts {
  int connectionsMade = 0;
  int accountsMade = 0;
  int watcherBuilds = 0;
  int readerBuilds = 0;
};

WidgetRef app(Counts& counts, Locale& locale, WidgetRef child) {
  return MultiProvider(
      {Provider<Connection>([&counts](BuildContext&) {
         ++counts.connectionsMade;
         return std::make_shared<Connection>();
       }),
       Provider<Locale>::value(locale),
       ProxyProvider<Account, Connection, Locale>(
           [&counts](BuildContext&) {
             ++counts.accountsMade;
             return std::make_shared<Account>();
           },
           [](BuildContext&, Connection& connection, Locale& l, std::shared_ptr<Account> previous) {
             // The connection is captured by reference, so a later call reports its status at that
             // moment, not the one at feeding time. Handing back the previous object keeps its
             // identity: references to the account stay valid across updates.
             previous->syncCallback = [&connection](const std::string& link) { return connection.import(link); };
             previous->language = l.code;
             ++previous->updates;
             return previous;
           })},
      std::move(child));
}

TEST(Provider, LazyCreationWatchRebuildsReadDoesNot) {
  Counts counts;
  Locale locale;  // outlives the tree that borrows it
  WidgetTester tester;
  WidgetRef watcher = Builder([&](BuildContext& c) {
    ++counts.watcherBuilds;
    return Text("status " + std::to_string(c.watch<Connection>().status));
  });
  WidgetRef reader = Builder([&](BuildContext& c) {
    ++counts.readerBuilds;
    return Text("read " + std::to_string(c.read<Connection>().status));
  });
  // Both builders look up the same connection, which is created once, at the first lookup.
  tester.pumpWidget(app(counts, locale, Column({reader, watcher})));
  EXPECT_EQ(counts.connectionsMade, 1);
  EXPECT_EQ(counts.accountsMade, 0) << "nobody looked the account up yet";
  Connection& connection = tester.element(find::text("status 0")).read<Connection>();
  connection.set(2);
  // The notification takes effect in the next frame: the watcher builds a second time, while the
  // text of the reader keeps the old 0.
  tester.pump();
  EXPECT_TRUE(tester.any(find::text("status 2")));
  EXPECT_TRUE(tester.any(find::text("read 0")));
  EXPECT_EQ(counts.watcherBuilds, 2);
  EXPECT_EQ(counts.readerBuilds, 1);
  // No provider in the tree offers a string, so the lookup throws.
  EXPECT_THROW(tester.element(find::text("status 2")).read<std::string>(), ProviderNotFoundException);
}

TEST(Provider, DerivedObjectIsReFedWhenEitherSourceNotifies) {
  Counts counts;
  Locale locale;  // outlives the tree that borrows it
  WidgetTester tester;
  tester.pumpWidget(app(counts, locale, Builder([](BuildContext& c) {
                          return Text("lang " + c.watch<Account>().language);
                        })));
  BuildContext& ctx = tester.element(find::text("lang en"));
  Account& account = ctx.read<Account>();
  EXPECT_EQ(account.updates, 1) << "fed right after creation";
  locale.set("ru");
  tester.pump();
  EXPECT_EQ(account.language, "ru");
  Connection& connection = ctx.read<Connection>();
  // A frame after each change makes each of them a separate update: one at creation, one for the
  // locale and three here give the 5 below.
  for (int i = 1; i <= 3; ++i) {
    connection.set(i);
    tester.pump();
  }
  EXPECT_EQ(account.updates, 5);
  EXPECT_EQ(account.syncCallback("link"), "imported link at 3");
  EXPECT_EQ(&tester.element(find::byType<Text>()).read<Account>(), &account) << "never replaced";
  EXPECT_EQ(counts.accountsMade, 1);
  EXPECT_EQ(counts.connectionsMade, 1);
}

}  // namespace
}  // namespace toolkit
