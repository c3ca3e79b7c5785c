/*
 * Turns inotify events into batches of files that have stopped changing and hands each batch to a
 * callback, in one loop on the calling thread. Events put files on a pending list; TimeoutMs tells
 * poll when the first of them may be due, and Settled takes off those that have rested. Each batch
 * is planned, converted and then remembered, so that the events of its own writes are recognized
 * and do not start another round. Stop signals arrive through a descriptor in the same poll, which
 * needs BlockStopSignals to have been called first.
 */
#include "cli/watch.h"

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "backend/common/path.h"
#include "backend/formats/registry.h"
#include "backend/image/stamp.h"
#include "base/error.h"
#include "cli/folder_walk.h"
#include "cli/plan.h"

namespace brevalo::cli {
namespace {

using Clock = std::chrono::steady_clock;
using image::FileId;
using image::IdOf;

// IN_ONLYDIR makes the call fail if the path has stopped being a folder by the time it is watched.
// IN_MODIFY is needed beside IN_CLOSE_WRITE to notice that a file is being written again.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE |
                                   IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The added slash keeps "/a/outer" from counting as below "/a/out"; "/" already ends in one. An
// empty folder contains nothing.
bool Below(const std::string& path, const std::string& folder) {
  return !folder.empty() &&
         (path == folder ||
          path.starts_with(folder == "/" ? folder : folder + "/"));
}

void Say(const std::string& text) {
  fmt::print(stderr, "brevalo-cli: {}\n", text);
  std::fflush(stderr);
}

class Watcher {
 public:
  Watcher(const config::Config& config, const WatchOptions& options,
          int inotify)
      : inotify_(inotify),
        settle_(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(options.settle_seconds))) {
    std::shared_ptr<const config::App> settings = config.Settings();
    // Stays empty when sources are overwritten, and IsOutput is then false for every path.
    if (!settings->OverwriteTarget) out_dir_ = CleanPath(settings->OutDir);
  }

  // Watches `dir` and the folders below it; `rel` is its place in the output
  // tree. With `take_files`, the files found are taken once they rest.
  void AddTree(const std::string& dir, const std::string& rel, bool root,
               bool take_files) {
    FolderVisit visit;
    // Returning false keeps the walk out of a folder. The watch is set on entry, so a file that
    // arrives while the folder is being listed still raises an event.
    visit.enter = [&](const std::string& folder, const std::string& at,
                      const struct stat&) {
      if (IsOutput(folder)) return false;
      int wd = inotify_add_watch(inotify_, folder.c_str(), kFolderEvents);
      if (wd < 0) {
        Say(Error::FromErrno("watch " + folder, errno).text());
        return false;
      }
      // The same folder reached again (a link loop) has its watch already.
      const bool top = folder == dir && root;
      if (!folders_.emplace(wd, Folder{folder, at, top}).second) return false;
      // Counts only the folders named by the user; ReadEvents reports the end of the watch when
      // none is left.
      if (top) ++roots_;
      return true;
    };
    visit.unreadable = [](const std::string& folder, const std::string&,
                          int error_number) {
      Say(Error::FromErrno("open folder " + folder, error_number).text());
    };
    // A folder that appears during the watch may hold files finished before its own watch existed,
    // with no event to come, so they are taken as closed. The first walk passes false and leaves
    // the files already there alone.
    if (take_files) {
      visit.file = [&](const std::string& path, const std::string& at,
                       const struct stat& st) {
        if (S_ISREG(st.st_mode)) Touch(path, at, true);
      };
    }
    WalkFolder(dir, rel, visit);
  }

  // Reads the waiting events; false when no watched folder is left.
  bool ReadEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      ssize_t n = read(inotify_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // The descriptor is non-blocking, so an empty queue ends the loop here with an error instead
      // of waiting.
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        Handle(*event);
        // Events vary in length: the name follows the header and len counts its padding, so both
        // are needed to reach the next one.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return roots_ > 0;
  }

  // How long until the next pending file may have settled; -1: none waits.
  int TimeoutMs() const {
    std::optional<Clock::time_point> next;
    for (const auto& [path, file] : pending_) {
      // A file still open for writing sets no deadline; its closing event will wake poll.
      if (!file.closed) continue;
      Clock::time_point due = file.last + settle_;
      if (!next || due < *next) next = due;
    }
    if (!next) return -1;
    // Rounded up, because 0.4 ms cut to 0 would make poll return at once, over and over, until the
    // file was due. A deadline already past gives 0, not a negative wait, which poll takes as
    // forever.
    auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::max<int64_t>(wait.count(), 0));
  }

  // The files that have settled, taken off the pending list.
  std::vector<Input> Settled() {
    std::vector<Input> inputs;
    const Clock::time_point now = Clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      Pending& file = it->second;
      if (!file.closed || now - file.last < settle_) {
        ++it;
        continue;
      }
      std::optional<FileId> id = IdOf(it->first);
      if (!id) {
        Say(it->first + ": removed before it settled");
        it = pending_.erase(it);
        continue;
      }
      if (id != file.id) {  // changed without a word: rest again
        file.id = id;
        file.last = now;
        ++it;
        continue;
      }
      std::vector<Input> found = FindInputs({it->first});
      for (Input& input : found) {
        // Set from the event's folder, as the lone path given to FindInputs does not tell which
        // watched folder it was found under.
        input.rel_dir = file.rel;
        inputs.push_back(std::move(input));
      }
      // `file` refers into this entry, so erasing it comes last.
      it = pending_.erase(it);
    }
    return inputs;
  }

  // Notes the outputs of `inputs` as this watch's own, as they are now.
  void Remember(const std::vector<std::vector<std::string>>& plan) {
    for (const auto& outputs : plan) {
      for (const std::string& output : outputs) {
        // The identity is taken after the conversion, so Touch can tell our own write from a later
        // change by someone else.
        if (std::optional<FileId> id = IdOf(output)) written_[output] = *id;
        // An output may have replaced a file that was waiting; it must not be converted in its
        // turn.
        pending_.erase(output);
      }
    }
  }

 private:
  struct Folder {
    std::string path;
    std::string rel;
    bool root = false;
  };
  struct Pending {
    std::string rel;
    bool closed = false;  // closed after the last write
    Clock::time_point last;
    std::optional<FileId> id;
  };

  // The text comparison comes first. Comparing device and inode then also finds the output folder
  // under another name: with output to /a/out, a link /b/link to it is recognized. If the output
  // folder does not exist yet, stat fails and the answer is false.
  bool IsOutput(const std::string& path) const {
    if (Below(path, out_dir_)) return true;
    struct stat a, b;
    return !out_dir_.empty() && stat(path.c_str(), &a) == 0 &&
           stat(out_dir_.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
  }

  void Touch(const std::string& path, const std::string& rel, bool closed) {
    std::string base = BaseName(path);
    size_t dot = base.rfind('.');
    // The extension is compared in lower case, so "Photo.JPG" is looked up as "jpg"; a name
    // without a dot gives "".
    std::string ext = dot == std::string::npos ? "" : base.substr(dot + 1);
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) {
      return static_cast<char>(std::tolower(c));
    });
    if (!formats::IsListedExtension(ext) || IsOutput(path)) return;
    std::optional<FileId> id = IdOf(path);
    if (auto own = written_.find(path); own != written_.end()) {
      if (id == own->second) return;  // our own output, as we left it
      // The file is no longer what we wrote, so from now on it is a source like any other.
      written_.erase(own);
    }
    // Each event starts the rest period again, and a write after a close clears `closed`. With a
    // settle time of 2 s, a close at 0 s, a write at 1 s and a close at 1.5 s make the file due at
    // 3.5 s.
    Pending& file = pending_[path];
    file.rel = rel;
    file.closed = closed;
    file.last = Clock::now();
    file.id = id;
  }

  void Handle(const inotify_event& event) {
    // Must come before the lookup, since an overflow event belongs to no watch and would be
    // dropped there without a message.
    if (event.mask & IN_Q_OVERFLOW) {
      Say("too many changes at once: some files may have been missed");
      return;
    }
    auto folder = folders_.find(event.wd);
    if (folder == folders_.end()) return;
    // The kernel's last event for a watch, sent once it is removed or its folder deleted. The
    // entry and the root count change only here, so a root is counted off once.
    if (event.mask & IN_IGNORED) {
      if (folder->second.root) --roots_;
      folders_.erase(folder);
      return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      if (folder->second.root) {
        Say("watched folder " + folder->second.path + " is gone");
        // A moved folder would keep its watch under a path that no longer holds, so a root is
        // released by hand; the IN_IGNORED that follows does the counting.
        inotify_rm_watch(inotify_, event.wd);
      }
      return;
    }
    // Events without a name concern the watched folder itself; names that start with a dot are
    // ignored, files and folders alike.
    if (event.len == 0 || event.name[0] == '.') return;
    const Folder& where = folder->second;
    const std::string name = event.name;
    const std::string path = JoinPath({where.path, name});
    if (event.mask & IN_ISDIR) {
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
        // A new folder "b" inside one at "a" gets "a/b"; straight in a watched folder it gets "b".
        AddTree(path, where.rel.empty() ? name : where.rel + "/" + name, false,
                true);
      }
      return;
    }
    if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
      if (pending_.erase(path)) Say(path + ": removed before it settled");
      return;
    }
    // A file moved in arrives whole and no close follows, so it counts as closed at once.
    if (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
      Touch(path, where.rel, true);
    } else if (event.mask & (IN_CREATE | IN_MODIFY)) {
      Touch(path, where.rel, false);
    }
  }

  int inotify_;
  Clock::duration settle_;
  std::string out_dir_;
  std::unordered_map<int, Folder> folders_;
  int roots_ = 0;
  std::map<std::string, Pending> pending_;
  std::unordered_map<std::string, FileId> written_;
};

}  // namespace

// Call it before other threads start, because they inherit the mask; a thread that does not block
// these signals could still receive them and end the process before the descriptor is read.
void BlockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int Watch(const WatchOptions& options, const config::Config& config,
          const ConvertBatch& convert) {
  // Every folder is checked before anything is opened: a bad argument returns 2, while trouble in
  // the watch itself gives 1.
  std::vector<std::string> folders;
  for (const std::string& given : options.folders) {
    std::string path = AbsolutePath(given);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      Say(Error::FromErrno("watch " + given, errno).text());
      return 2;
    }
    if (!S_ISDIR(st.st_mode)) {
      Say("watch " + given + ": not a folder");
      return 2;
    }
    folders.push_back(path);
  }

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  int signals = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
  int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (signals < 0 || inotify < 0) {
    Say(Error::FromErrno("watch", errno).text());
    if (signals >= 0) close(signals);
    if (inotify >= 0) close(inotify);
    return 1;
  }

  // Outputs go where their files are below the watched folder: a file
  // straight in it lands in the output folder itself.
  Watcher watcher(config, options, inotify);
  for (const std::string& folder : folders) {
    watcher.AddTree(folder, "", true, false);
  }
  Say(fmt::format("watching {} folder(s); stop with Ctrl-C", folders.size()));

  int status = 0;
  for (;;) {
    pollfd fds[2] = {{inotify, POLLIN, 0}, {signals, POLLIN, 0}};
    int ready = poll(fds, 2, watcher.TimeoutMs());
    // An interrupted poll falls through: revents are still zero and the reads do not block, so the
    // round finds little or nothing and polls again.
    if (ready < 0 && errno != EINTR) {
      Say(Error::FromErrno("watch", errno).text());
      status = 1;
      break;
    }
    // A stop signal ends the watch between batches, never inside one.
    if (fds[1].revents & POLLIN) break;
    if (!watcher.ReadEvents()) {
      Say("no watched folder is left");
      status = 1;
      break;
    }
    std::vector<Input> inputs = watcher.Settled();
    if (inputs.empty()) continue;
    // Planned before converting, because the inputs are moved away and a run in place may replace
    // the sources that variant sizes are worked out from.
    std::vector<std::vector<std::string>> plan = PlanOutputs(config, inputs);
    // A failed batch does not end the watch, but the exit status stays 1 even if later batches
    // succeed.
    if (convert(std::move(inputs)) != 0) status = 1;
    watcher.Remember(plan);
    // The events of the run's own writes are read next, and dropped.
  }
  close(signals);
  close(inotify);
  return status;
}

}  // namespace brevalo::cli
