/*
 * Loads the settings record at start, keeps it as an immutable shared snapshot and writes it back
 * as JSON. Changes swap in a whole new record: Replace does so outright, Update by copying,
 * editing and retrying. Neither touches the disk, so an operation that must persist calls store()
 * afterwards. Problems met while loading are held until SetContext supplies a context to log them
 * through.
 */
#include "backend/config/config.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "backend/common/file.h"
#include "backend/common/home.h"
#include "backend/common/json_codec.h"
#include "backend/common/path.h"
#include "backend/config/setting_rows.h"
#include "backend/config/settings_schema.h"

namespace brevalo::config {

namespace {

constexpr char kConfFile[] = "conf.json";

// The defaults when even the default output folder is unavailable: every
// default but an empty output folder.
App DefaultsWithoutOutDir() {
  App record;
  SetDefaultSettings(record);
  SetDefaultFormatOptions(record);
  return record;
}

// The defaults, or those without an output folder; `problem` gets why
// when it is missing.
App DefaultsOrFallback(std::vector<std::string>& problems) {
  // The call passes on only the error when the output folder is unavailable, so the remaining
  // defaults are built again without it.
  Result<App> record = Config::defaults("");
  if (record) return *record;
  problems.push_back(record.error().text());
  return DefaultsWithoutOutDir();
}

}  // namespace

Config::Config(localstore::LocalStore store) : local_store_(std::move(store)) {}

std::unique_ptr<Config> Config::NewConfig() {
  return NewConfig(localstore::LocalStore::NewLocalStore());
}

// Must precede the std::move below, since it still reads the folder from `store`.
std::unique_ptr<Config> Config::NewConfig(localstore::LocalStore store) {
  // Leftovers of a write that a crash interrupted in an earlier run.
  RemoveStaleTemporaries(store.ConfDir);
  std::unique_ptr<Config> config(new Config(std::move(store)));
  std::vector<std::string>& problems = config->load_problems_;
  Result<std::string> content = config->local_store_.Load(kConfFile);
  const std::string path = JoinPath({config->local_store_.ConfDir, kConfFile});
  if (!content) {
    // Commonly a first start. The empty content does not decode either.
    config->app_.store(
        std::make_shared<const App>(DefaultsOrFallback(problems)));
    // A failed load has two meanings: if the file exists it is a fault to report, otherwise this
    // is a first start and start_failure_ stays unset.
    if (access(path.c_str(), F_OK) == 0) {
      problems.push_back("failed to load config, using the defaults: " +
                         content.error().text());
      config->start_failure_ = {path, content.error().text(), true};
    } else {
      config->first_start_ = true;  // nothing is wrong: there is no file yet
    }
    return config;
  }
  App record;
  bool is_object = false;
  // The status and is_object are separate answers: an object with one member of the wrong type
  // fails to decode yet is still an object, so its other members are kept. Text such as `null` is
  // no object, and the last field of start_failure_ becomes true.
  Status decoded = json::Decode(*content, record, &is_object);
  if (!decoded) {
    config->start_failure_ = {path, decoded.error().text(), !is_object};
  }
  if (!is_object) {
    // Read but unusable (cut short, null, not JSON): start on the defaults
    // and leave the file alone until the user changes a setting.
    record = DefaultsOrFallback(problems);
    problems.push_back("failed to load config, using the defaults: " +
                       decoded.error().text());
  } else if (!decoded) {
    problems.push_back("config partly loaded, the rest left at zero: " +
                       decoded.error().text());
  }
  config->app_.store(std::make_shared<const App>(std::move(record)));
  return config;
}

std::shared_ptr<const App> Config::Settings() const { return app_.load(); }

void Config::Replace(App record) {
  app_.store(std::make_shared<const App>(std::move(record)));
}

// On failure compare_exchange_weak reloads `current`, so the next round copies the newer record
// and applies the change to that. `change` must therefore give the right result when run again,
// and must not use up what it captures.
std::shared_ptr<const App> Config::Update(
    const std::function<void(App&)>& change) {
  std::shared_ptr<const App> current = app_.load();
  for (;;) {
    auto next = std::make_shared<App>(*current);
    change(*next);
    std::shared_ptr<const App> replacement = std::move(next);
    if (app_.compare_exchange_weak(current, replacement)) return replacement;
  }
}

void Config::SetContext(shell::ShellContext* ctx) {
  // Stored before the logging below, so that the held messages go to the new context.
  ctx_.store(ctx);
  std::vector<std::string> problems;
  bool first_start = false;
  {
    // Both are taken and reset under the lock, so concurrent calls cannot log the same problem
    // twice; the logging itself runs after the lock is released.
    std::lock_guard lock(load_mu_);
    problems.swap(load_problems_);
    first_start = std::exchange(first_start_, false);
  }
  if (first_start) {
    this->ctx().Info("no settings file yet, starting on the defaults");
  }
  for (const std::string& problem : problems) this->ctx().Error(problem);
}

void Config::OnStartup(shell::ShellContext* ctx, const std::string&) {
  SetContext(ctx);
}

shell::ShellContext& Config::ctx() const {
  // Loaded once, so the null test and the dereference see the same pointer even if SetContext runs
  // in between.
  shell::ShellContext* ctx = ctx_.load();
  return ctx ? *ctx : shell::NullContext();
}

Result<std::string> Config::Encode(const App& record) {
  return json::Encode(record);
}

nlohmann::json Config::GetAppConfig() const {
  // Built from the encoded text so the pages get exactly what the file holds.
  Result<std::string> text = Encode(*Settings());
  if (!text) {
    ctx().Error("failed to marshal config: " + text.error().text());
    return nlohmann::json::object();
  }
  return nlohmann::json::parse(*text);
}

Status Config::store() {
  // Locked before the record is read: otherwise a thread holding an older text could write last
  // and leave the file behind the record in memory.
  std::lock_guard lock(store_mu_);
  Result<std::string> text = Encode(*Settings());
  if (!text) {
    ctx().Error("failed to marshal config: " + text.error().text());
    return Fail(text.error());
  }
  if (Status s = local_store_.Store(*text, kConfFile); !s) {
    ctx().Error("failed to store config: " + s.error().text());
    return s;
  }
  return {};
}

Status Config::SetConfig(const std::string& text) {
  // Decoded into a separate record, so text that fails leaves the current settings and the file as
  // they were. Once decoded, the record stays in force even if the write fails.
  App record;
  if (Status s = json::Decode(text, record); !s) {
    ctx().Error("failed to unmarshal config: " + s.error().text());
    return s;
  }
  Replace(std::move(record));
  if (Status s = store(); !s) {
    ctx().Error("failed to store config: " + s.error().text());
    return s;
  }
  return {};
}

Status Config::RestoreDefaults() {
  // Built before Update, so a failure here returns with the current record unchanged.
  Result<App> fresh = defaults("");
  if (!fresh) {
    ctx().Error(fresh.error().text());
    return Fail(fresh.error());
  }
  Update([&](App& record) {
    // Copied rather than moved out of `fresh`, because Update may run this again. Version and a
    // tool path that is set come from the record being replaced, read anew on each attempt.
    App next = *fresh;
    next.Version = record.Version;
    next.LibvipsCmdPath = record.LibvipsCmdPath.empty() ? fresh->LibvipsCmdPath
                                                        : record.LibvipsCmdPath;
    record = std::move(next);
  });
  return store();
}

std::string Config::GetVersion() const { return Settings()->Version; }

// Changes memory only; the version reaches the file with the next store().
std::string Config::SetVersion(const std::string& version) {
  Update([&](App& record) { record.Version = version; });
  return version;
}

Result<App> Config::defaults(const std::string& tool_path) {
  App record = DefaultsWithoutOutDir();
  record.LibvipsCmdPath = tool_path;
  Result<std::string> out_dir = DefaultOutDir();
  if (!out_dir) return Fail(out_dir.error());
  record.OutDir = *out_dir;
  return record;
}

}  // namespace brevalo::config
