#include "app/bindings.h"

#include "backend/clipboard/clipboard.h"
#include "backend/config/choosers.h"
#include "backend/config/config.h"
#include "backend/config/presets.h"
#include "backend/config/update_check.h"
#include "backend/engine/libvips.h"
#include "backend/image/file_manager.h"
#include "backend/originals/keeper.h"
#include "backend/stat/stat.h"

namespace brevalo {

shell::bridge::Bindings BindServices(App& app) {
  shell::bridge::Bindings b;

  // main.App. The setters and the hooks' context take backend references,
  // which no page can pass: calling them from a page is always refused.
  b.Add("main.App.GOOS", app, &App::GOOS);
  b.Add("main.App.WindowControls", app, &App::WindowControls);
  b.Add("main.App.Greet", app, &App::Greet);
  b.Add("main.App.SetConfig", app, &App::SetConfig);
  b.Add("main.App.SetStat", app, &App::SetStat);
  b.Add("main.App.SetFileManager", app, &App::SetFileManager);
  b.Add("main.App.SetFileLoader", app, &App::SetFileLoader);
  b.Add("main.App.SetLibvips", app, &App::SetLibvips);

  if (config::Config* c = app.config) {
    using config::Config;
    b.Add("config.Config.GetAppConfig", *c, &Config::GetAppConfig);
    b.Add("config.Config.SetConfig", *c, &Config::SetConfig);
    b.Add("config.Config.RestoreDefaults", *c, &Config::RestoreDefaults);
    b.Add("config.Config.GetVersion", *c, &Config::GetVersion);
    b.Add("config.Config.SetVersion", *c, &Config::SetVersion);
    b.Add("config.Config.GetDefaultOutDir", *c, &Config::GetDefaultOutDir);
    b.Add("config.Config.GetDest", *c, &Config::GetDest);
    b.Add("config.Config.OpenOutputDir", *c, &Config::OpenOutputDir);
    b.Add("config.Config.OnStartup", *c, &Config::OnStartup);
    // A pure function of the pages' copy: the preset switch of the window,
    // applied as brevalo-cli applies --preset.
    b.Add("config.Config.SwitchPlan", &config::SwitchPlan);
  }
  // The choosers and the update check are services of their own, bound
  // under the settings service's names as the pages know them.
  if (config::Choosers* ch = app.choosers) {
    using config::Choosers;
    b.Add("config.Config.SetOutDir", *ch, &Choosers::SetOutDir);
    b.Add("config.Config.SetLibvipsCmdPath", *ch, &Choosers::SetLibvipsCmdPath);
    b.Add("config.Config.GetOpenMultipleFilesDialog", *ch,
          &Choosers::GetOpenMultipleFilesDialog);
  }
  if (config::UpdateCheck* u = app.update_check) {
    b.Add("config.Config.CheckVersion", *u, &config::UpdateCheck::CheckVersion);
  }

  if (stat::Stat* s = app.stat) {
    using stat::Stat;
    b.Add("stat.Stat.GetStats", *s, &Stat::GetStats);
    b.Add("stat.Stat.GetHistory", *s, &Stat::GetHistory);
    b.Add("stat.Stat.SetByteCount", *s, &Stat::SetByteCount);
    b.Add("stat.Stat.SetImageCount", *s, &Stat::SetImageCount);
    b.Add("stat.Stat.SetTimeCount", *s, &Stat::SetTimeCount);
    b.Add("stat.Stat.OnStartup", *s, &Stat::OnStartup);
  }

  if (image::FileManager* f = app.fileManager) {
    using image::FileManager;
    b.Add("image.FileManager.HandleFile", *f, &FileManager::HandleFile);
    b.Add("image.FileManager.Convert", *f, &FileManager::Convert);
    b.Add("image.FileManager.Cancel", *f, &FileManager::Cancel);
    b.Add("image.FileManager.OpenFile", *f, &FileManager::OpenFile);
    b.Add("image.FileManager.Clear", *f, &FileManager::Clear);
    b.Add("image.FileManager.ListFolderImages", *f,
          &FileManager::ListFolderImages);
    b.Add("image.FileManager.OnStartup", *f, &FileManager::OnStartup);
  }

  // The undo of replaced sources: a service of its own, bound under the
  // file manager's names.
  if (originals::Keeper* k = app.originals) {
    using originals::Keeper;
    b.Add("image.FileManager.LastRun", *k, &Keeper::LastRun);
    b.Add("image.FileManager.UndoLastRun", *k, &Keeper::UndoLastRun);
  }

  // Pasted images and copied results, under the file manager's names too.
  if (clipboard::Clipboard* c = app.clipboard) {
    using clipboard::Clipboard;
    b.Add("image.FileManager.PasteImage", *c, &Clipboard::PasteImage);
    b.Add("image.FileManager.CopyResult", *c, &Clipboard::CopyResult);
  }

  if (libvips::Libvips* v = app.libvips) {
    using libvips::Libvips;
    b.Add("libvips.Libvips.CheckVipsVersion", *v, &Libvips::CheckVipsVersion);
    b.Add("libvips.Libvips.CheckVipsExist", *v, &Libvips::CheckVipsExist);
    b.Add("libvips.Libvips.CreateTempFile", *v, &Libvips::CreateTempFile);
    b.Add("libvips.Libvips.GeneImageThumbnail", *v,
          &Libvips::GeneImageThumbnail);
    b.Add("libvips.Libvips.ConvertFileToTargetFormat", *v,
          &Libvips::ConvertFileToTargetFormat);
    b.Add("libvips.Libvips.OnStartup", *v, &Libvips::OnStartup);
  }

  return b;
}

}  // namespace brevalo
