// The real layer starting real programs (read-only ones) as children.
#include "system_command.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "descriptor.h"
#include "log.h"
#include "network_svr.h"
#include "test_support/descriptor_limit.h"
#include "test_support/log_capture.h"
#include "test_support/wait.h"
#include "thread.h"

namespace {

// A child started from a daemon thread (which blocks the process's signals)
// runs like one started from a shell: nothing blocked, so Ctrl-C and kill
// reach it, and SIGPIPE (which the daemon ignores) ends it as usual.
TEST(SystemCommand, ChildStartsWithNoSignalBlockedAndSigpipeAtItsDefault) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGPIPE, &ignore, &before);
  CSystemCommand command;
  {
    CSignalsBlocked blocked;  // as on any thread but the main one
    // Each child exits 0 only when it sees itself as it should be.
    EXPECT_EQ(command.Run({"grep", "-qE", "^SigBlk:[[:space:]]*0+$", "/proc/self/status"}, true), 0)
        << "a blocked signal";
    EXPECT_EQ(command.RunWithInput({"sh", "-c",
                                    "ign=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status); "
                                    "[ $((0x$ign & 0x1000)) -eq 0 ]"},
                                   "/dev/null"),
              0)
        << "SIGPIPE ignored";
  }
  sigaction(SIGPIPE, &before, nullptr);
}

// A command holds no socket of the program that started it: not the link's
// listening socket (a program restarted while the command runs binds its
// port again), not even one a library opened without close-on-exec.
TEST(SystemCommand, ChildHoldsNoSocketOfTheProgram) {
  test_support::LogCapture log;
  CNetwork_Svr svr;
  ASSERT_EQ(svr.start(0, "127.0.0.1"), 1);
  ASSERT_TRUE(test_support::wait_until([&] { return svr.is_listening(); }));
  const int inherited = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(inherited, 0);
  // Exits 1 when one of the shell's own descriptors is a socket.
  const std::vector<std::string> no_socket = {
      "sh", "-c",
      "for f in /proc/$$/fd/*; do case $(readlink \"$f\") in socket:*) exit 1;; esac; done"};
  CSystemCommand command;
  EXPECT_EQ(command.Run(no_socket, true), 0);
  EXPECT_EQ(command.RunWithInput(no_socket, "/dev/null"), 0);
  // The file given as standard input stays the child's.
  EXPECT_EQ(command.RunWithInput({"sh", "-c", "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ]"},
                                 "/dev/null"),
            0);
  ::close(inherited);
  svr.stop();
}

// A program given a stop flag or a time limit (the mail program facing a
// relay that never answers) is ended instead of being waited for.
TEST(SystemCommand, ProgramWithInputEndsOnStopOrTimeLimit) {
  test_support::LogCapture log;
  CSystemCommand command;
  std::atomic<bool> stop{false};
  EXPECT_EQ(command.RunWithInput({"sh", "-c", "exit 3"}, "/dev/null", &stop, 60000), 3);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(command.RunWithInput({"sleep", "60"}, "/dev/null", nullptr, 100), -1);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.store(true);
  });
  EXPECT_EQ(command.RunWithInput({"sleep", "60"}, "/dev/null", &stop), -1);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(log.count("sleep ended after"), 2) << log.text();
}

// Every way the layer starts a program sends what the program writes to its
// standard output and error to the log, line by line under the program's
// name (a command line of the shell: the line as written, on one line and
// bounded), and never to the program's own output; a pipe the caller asked
// for keeps what goes into it.
TEST(SystemCommand, WhatAChildWritesReachesTheLogLineByLine) {
  test_support::LogCapture log;
  CSystemCommand command;
  const std::string input = "system_command_input.txt";
  {
    FILE* f = fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("input_line\n", f);
    fclose(f);
  }
  EXPECT_EQ(command.Run({"sh", "-c", "echo run_out; echo run_err >&2"}, true), 0);
  EXPECT_EQ(command.Run({"/bin/echo", "background_out"}, false), 0);
  EXPECT_EQ(command.RunWithInput({"cat"}, input), 0);
  EXPECT_EQ(command.RunShell("printf no_line_break", CSystemCommand::Shell::Wait), 0);
  EXPECT_EQ(command.RunShell(" ( (echo grouped_out) )", CSystemCommand::Shell::Wait), 0);
  // The reason comes from the second program of the line, not its first.
  EXPECT_EQ(command.RunShell("sleep 0; echo reason >&2", CSystemCommand::Shell::Wait), 0);
  const std::string long_line = "echo long_out\n\t# " + std::string(100, 'y');
  EXPECT_EQ(command.RunShell(long_line, CSystemCommand::Shell::Wait), 0);
  EXPECT_EQ(command.RunShell("head -c 2100 /dev/zero | tr '\\0' x", CSystemCommand::Shell::Wait),
            0);
  pid_t pid = 0;
  bool refused = false;
  FILE* piped = command.OpenShell("echo piped_out; echo piped_err >&2", false, &pid, &refused);
  ASSERT_NE(piped, nullptr);
  char got[64] = {};
  ASSERT_NE(fgets(got, sizeof(got), piped), nullptr);
  EXPECT_STREQ(got, "piped_out\n");
  EXPECT_EQ(command.CloseShell(piped, pid), 0);
  const std::string x(1024, 'x');
  const std::string head = "head -c 2100 /dev/zero | tr '\\0' x: ";
  for (const std::string& line :
       {std::string("sh: run_out\n"), std::string("sh: run_err\n"),
        std::string("echo: background_out\n"), std::string("cat: input_line\n"),
        std::string("printf no_line_break: no_line_break\n"), head + x + "\n",
        head + std::string(2100 - 2 * 1024, 'x') + "\n",
        std::string("echo piped_out; echo piped_err >&2: piped_err\n"),
        std::string("( (echo grouped_out) ): grouped_out\n"),
        std::string("sleep 0; echo reason >&2: reason\n"),
        "echo long_out # " + std::string(80 - 16, 'y') + "...: long_out\n"})
    EXPECT_TRUE(log.wait_for(line)) << line << log.text();
  EXPECT_EQ(log.count_line(head + x + "\n"), 2);
  EXPECT_FALSE(log.contains(": piped_out")) << log.text();
  CSystemCommand::ReapChildren();
}

// A command line and its output with control characters (an escape
// sequence, a bell, a carriage return inside a line, a tab) reach the log
// with each of them shown as "?": nothing a command prints moves the cursor
// of a terminal that shows the log or writes over its lines.
TEST(SystemCommand, ControlCharactersOfACommandAndItsOutputShowAsQuestionMarks) {
  test_support::LogCapture log;
  CSystemCommand command;
  const std::string line = std::string("printf 'a\\033[2Jb\\007c\\rd\\te\\n' #") + "\x1b[31m";
  EXPECT_EQ(command.RunShell(line, CSystemCommand::Shell::Wait), 0);
  const std::string logged = "printf 'a\\033[2Jb\\007c\\rd\\te\\n' #?[31m: a?[2Jb?c?d?e\n";
  EXPECT_TRUE(log.wait_for(logged)) << log.text();
  EXPECT_FALSE(log.contains("\x1b")) << log.text();
  CSystemCommand::ReapChildren();
}

// Each command's output is bounded as a place of its own: a command that
// keeps printing mutes its own lines only; the reason a failing mail
// program gives, and the lines of another command of the same program,
// still reach the log.
TEST(SystemCommand, AProgramThatKeepsPrintingMutesOnlyItsOwnLines) {
  test_support::LogCapture log;
  CSystemCommand command;
  const LogBound bound = GetLogBound();
  const std::string chatty = "system_command_chatty.txt";
  {
    std::ofstream out(chatty);
    for (int i = 0; i < 4 * bound.burst_lines; ++i) out << "chatty\n";
  }
  // One write of all its lines, which the reader of the pipes takes at once.
  EXPECT_EQ(command.RunShell("cat " + chatty, CSystemCommand::Shell::Wait), 0);
  const std::string cat = "cat " + chatty;
  ASSERT_TRUE(log.wait_for(cat + ": chatty", bound.burst_lines)) << log.text();
  EXPECT_EQ(command.RunWithInput({"sh", "-c", "echo relay refused >&2; exit 1"}, "/dev/null"), 1);
  EXPECT_TRUE(log.wait_for("sh: relay refused\n")) << log.text();
  EXPECT_EQ(
      command.RunShell("cat " + chatty + " | tail -n 1 | tr c C", CSystemCommand::Shell::Wait), 0);
  EXPECT_TRUE(log.wait_for(cat + " | tail -n 1 | tr c C: Chatty\n")) << log.text();
  // Bounded: far fewer of its lines than it printed (a period that ends
  // while it prints may let a second burst begin).
  EXPECT_LT(log.count_line(cat + ": chatty\n"), 4 * bound.burst_lines);
}

// The descriptors this process has open.
int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int n = 0;
  while (const dirent* e = readdir(dir)) n += e->d_name[0] != '.';
  closedir(dir);
  return n - 1;  // less the directory's own
}

// How often each text is a line of the file.
std::map<std::string, int> LinesOf(const std::string& path) {
  std::map<std::string, int> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) ++lines[line];
  return lines;
}

// Edges that keep coming for commands that wait (a request to a device
// that never answers): an entry that still runs is not started again but
// runs once more when it has ended, all children together stay within
// their bound (a start past it, also one the caller would wait for, is
// refused with a line), and the program, its limit of descriptors not far
// above what it used before, still has them for new link clients.
TEST(SystemCommand, CommandsThatWaitKeepTheDescriptorsOfTheProgramBounded) {
  test_support::LogCapture log;
  CSystemCommand command;
  CSystemCommand::ReapChildren();
  CNetwork_Svr svr;
  ASSERT_EQ(svr.start(0, "127.0.0.1"), 1);
  ASSERT_TRUE(test_support::wait_until([&] { return svr.is_listening(); }));
  // Each command waits until the test closes the write end of its pipe,
  // then notes its run.
  int hold[2];
  ASSERT_TRUE(OpenPipe(hold));
  const std::string runs = "system_command_runs.txt";
  std::remove(runs.c_str());
  const auto line = [&](int entry) {
    return "read x < /proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(hold[0]) +
           "; echo entry" + std::to_string(entry) + " >> " + runs;
  };
  // Link clients made while descriptors can still be had.
  constexpr int kClients = 3;
  int clients[kClients];
  for (int& client : clients) {
    client = OpenSocket(AF_INET, SOCK_STREAM);
    ASSERT_GE(client, 0);
  }
  constexpr int kEntries = CSystemCommand::kMaxChildren + 8;
  constexpr int kEdges = 10;
  const int before = OpenDescriptors();
  test_support::DescriptorLimit limit;
  if (test_support::DescriptorLimit::kCanExhaust) {
    ASSERT_TRUE(limit.Allow(CSystemCommand::kMaxChildren + 8));
  }
  int refused = 0;
  int most = 0;
  for (int edge = 0; edge < kEdges; ++edge) {
    for (int entry = 0; entry < kEntries; ++entry) {
      refused += command.RunShell(line(entry), CSystemCommand::Shell::Background) < 0 ? 1 : 0;
      most = std::max(most, OpenDescriptors());
    }
  }
  EXPECT_EQ(refused, kEdges * (kEntries - CSystemCommand::kMaxChildren));
  // One output pipe a child, the wake of the pipes' reader, and one more
  // that the start of a child may hold for a moment (seen once on an
  // instrumented build); what is bounded is that they do not grow with
  // the entries and edges.
  EXPECT_LE(most, before + CSystemCommand::kMaxChildren + 2);
  EXPECT_EQ(command.Run({"true"}, true), -1);
  EXPECT_GE(log.count("CSystemCommand - " + std::to_string(CSystemCommand::kMaxChildren) +
                      " programs run already, read x < /proc/"),
            1)
      << log.text();
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<uint16_t>(svr.listen_port()));
  for (const int client : clients)
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
  EXPECT_TRUE(test_support::wait_until([&] { return svr.connection_count() == kClients; }))
      << log.text();
  limit.Restore();
  // Released, each entry that ran runs once more, and no more.
  ::close(hold[1]);
  const auto all_ran_twice = [&] {
    CSystemCommand::ReapChildren();
    const std::map<std::string, int> lines = LinesOf(runs);
    for (int entry = 0; entry < CSystemCommand::kMaxChildren; ++entry) {
      const auto it = lines.find("entry" + std::to_string(entry));
      if (it == lines.end() || it->second < 2) return false;
    }
    return true;
  };
  EXPECT_TRUE(test_support::wait_until(all_ran_twice));
  for (const int client : clients) ::close(client);
  svr.stop();
  EXPECT_TRUE(test_support::wait_until([&] {
    CSystemCommand::ReapChildren();
    return OpenDescriptors() <= before - kClients;
  })) << OpenDescriptors()
      << " " << before;
  std::map<std::string, int> expected;
  for (int entry = 0; entry < CSystemCommand::kMaxChildren; ++entry)
    expected["entry" + std::to_string(entry)] = 2;
  EXPECT_EQ(LinesOf(runs), expected);
  EXPECT_EQ(command.Run({"true"}, true), 0);
  ::close(hold[0]);
}

// The daemon's mails (RunWithInput) have places of their own: while
// commands that wait hold every place of the commands, a mail still goes
// out; and the mails' places are bounded too.
TEST(SystemCommand, AMailGoesOutWhileCommandsHoldEveryPlaceAndMailsAreBoundedToo) {
  test_support::LogCapture log;
  CSystemCommand command;
  CSystemCommand::ReapChildren();
  int hold[2];
  ASSERT_TRUE(OpenPipe(hold));
  const std::string held = "system_command_held.txt";
  std::remove(held.c_str());
  const std::string wait = "echo held >> " + held + "; read x < /proc/" + std::to_string(getpid()) +
                           "/fd/" + std::to_string(hold[0]);
  for (int i = 0; i < CSystemCommand::kMaxChildren; ++i) {
    ASSERT_EQ(
        command.RunShell(wait + "; : " + std::to_string(i), CSystemCommand::Shell::Background), 0);
  }
  EXPECT_EQ(command.RunShell(wait + "; : more", CSystemCommand::Shell::Background), -1);
  const std::string mail = "system_command_mail.txt";
  {
    std::ofstream out(mail);
    out << "Subject: alarm\n\nThe door opened.\n";
  }
  const std::string sent = "system_command_sent.txt";
  std::remove(sent.c_str());
  EXPECT_EQ(command.RunWithInput({"sh", "-c", "cat > " + sent}, mail), 0) << log.text();
  std::ifstream in(sent);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "Subject: alarm\n\nThe door opened.\n");
  // Mails whose program waits hold the mails' places; one more is refused.
  std::vector<std::thread> senders;
  std::atomic<int> sent_ok{0};
  for (int i = 0; i < CSystemCommand::kMaxInputChildren; ++i) {
    senders.emplace_back([&] {
      if (command.RunWithInput({"sh", "-c", wait + "; :"}, mail) == 0) ++sent_ok;
    });
  }
  EXPECT_TRUE(test_support::wait_until([&] {
    return LinesOf(held)["held"] ==
           CSystemCommand::kMaxChildren + CSystemCommand::kMaxInputChildren;
  })) << log.text();
  EXPECT_EQ(command.RunWithInput({"sh", "-c", "cat > " + sent}, mail), -1);
  EXPECT_EQ(log.count("CSystemCommand - " + std::to_string(CSystemCommand::kMaxInputChildren) +
                      " programs run already, sh is not started"),
            1)
      << log.text();
  ::close(hold[1]);
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(sent_ok.load(), CSystemCommand::kMaxInputChildren);
  EXPECT_TRUE(test_support::wait_until([&] {
    CSystemCommand::ReapChildren();
    return command.RunShell("true", CSystemCommand::Shell::Wait) == 0;
  }));
  ::close(hold[0]);
}

// A command that was waited for has given its place back when its caller
// goes on, also where its output is still being read: callers that each
// run one command after another, as many as there are places, are never
// refused (mails, commands that wait and the script's shells alike).
TEST(SystemCommand, ACommandThatEndedLeavesItsCallerItsPlace) {
  test_support::LogCapture log;
  CSystemCommand command;
  CSystemCommand::ReapChildren();
  const std::string mail = "system_command_mail.txt";
  {
    std::ofstream out(mail);
    out << "Subject: alarm\n";
  }
  const std::string line = "cat; echo done; echo more >&2";
  struct Caller {
    int places;
    std::function<int()> run;
  };
  const Caller callers[] = {
      {CSystemCommand::kMaxInputChildren,
       [&] {
         return command.RunWithInput({"sh", "-c", line}, mail);
       }},
      {CSystemCommand::kMaxChildren,
       [&] {
         return command.Run({"sh", "-c", line}, true);
       }},
      {CSystemCommand::kMaxChildren,
       [&] {
         pid_t pid = 0;
         bool refused = false;
         FILE* shell = command.OpenShell(line + " </dev/null", false, &pid, &refused);
         if (shell == nullptr) return -1;
         char buf[64];
         while (fread(buf, 1, sizeof(buf), shell) > 0) {
         }
         return command.CloseShell(shell, pid);
       }},
  };
  for (const Caller& caller : callers) {
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < caller.places; ++i) {
      threads.emplace_back([&] {
        for (int run = 0; run < 15; ++run) failed += caller.run() == 0 ? 0 : 1;
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0) << log.text();
  }
  EXPECT_EQ(log.count("programs run already"), 0) << log.text();
}

}  // namespace
