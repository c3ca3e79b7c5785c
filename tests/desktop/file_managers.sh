#!/usr/bin/env bash
# The file managers' "Optimise with Brevalo" and "Optimise with Brevalo…",
# installed under a fresh prefix: each file is in its file manager's place,
# and each command line, run as the file manager runs it, converts the file
# with the saved settings and says so in a notification, or hands the files
# to the window. The Nautilus extension runs against a stand-in of its
# library.
#
#   file_managers.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
app=app.brevalo.Brevalo
nemo=$prefix/share/nemo/actions
dolphin=$prefix/share/kio/servicemenus/$app.desktop
sendto=$prefix/share/Thunar/sendto
nautilus=$prefix/share/nautilus-python/extensions/brevalo.py
[ -x "$prefix/bin/brevalo-optimise" ] || fail "brevalo-optimise is not installed"
for f in "$nemo/$app.nemo_action" "$nemo/$app-window.nemo_action" "$dolphin" \
         "$sendto/$app-optimise.desktop" "$sendto/$app-window.desktop" \
         "$nautilus"; do
  [ -f "$f" ] || fail "${f#"$prefix"/} was not installed"
done
desktop-file-validate "$sendto/$app-optimise.desktop" "$sendto/$app-window.desktop"

# Stand-ins for the window and the notification service record their
# arguments; brevalo-cli is the installed one.
mkdir -p "$work/fake" "$work/home" "$work/pictures"
cat > "$work/fake/brevalo" <<'SH'
#!/bin/sh
printf '%s\n' "$@" > "$FAKE_LOG/window"
SH
cat > "$work/fake/notify-send" <<'SH'
#!/bin/sh
printf '%s\n' "$@" > "$FAKE_LOG/notification"
SH
chmod +x "$work/fake/brevalo" "$work/fake/notify-send"
export FAKE_LOG=$work PATH="$work/fake:$prefix/bin:$PATH" HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/config"
unset XDG_DATA_HOME

# Runs the Exec line `line` with %F as the picture at `pic`, as the file
# managers do (each expands %F to the selected paths).
run() {
  local line=$1 pic=$2
  local cmd=${line%% *}
  local args=${line#"$cmd"}
  [ "$args" = " %F" ] || fail "unexpected arguments in: $line"
  "$cmd" "$pic"
}

# The picture of each run, $pic: a fresh PNG p$n.png, converted into
# ~/Brevalo.
n=0
picture() {
  n=$((n + 1))
  pic=$work/pictures/p$n.png
  cp "$source_dir/frontend/e2e/images/a.png" "$pic"
}
check_optimised() {
  local name=$1 label=$2
  [ -s "$work/home/Brevalo/$name.png" ] || fail "$label: no output in ~/Brevalo"
  grep -q "1 of 1 files converted" "$work/notification" ||
    fail "$label: notification $(cat "$work/notification")"
  grep -qx "Brevalo" "$work/notification" || fail "$label: notification title"
  rm -f "$work/notification"
}
check_window() {
  local pic=$1 label=$2
  [ "$(cat "$work/window")" = "$pic" ] || fail "$label: window got $(cat "$work/window")"
  rm -f "$work/window"
}

# Exec lines of a desktop-style file, in the order of its groups.
execs() { sed -n 's/^Exec=//p' "$1"; }

for pair in "$nemo/$app.nemo_action:optimise" "$nemo/$app-window.nemo_action:window" \
            "$sendto/$app-optimise.desktop:optimise" "$sendto/$app-window.desktop:window"; do
  file=${pair%:*}
  kind=${pair##*:}
  picture
  run "$(execs "$file")" "$pic"
  if [ "$kind" = optimise ]; then check_optimised "p$n" "$file"; else check_window "$pic" "$file"; fi
done
mapfile -t dolphin_execs < <(execs "$dolphin")
[ "${#dolphin_execs[@]}" -eq 2 ] || fail "Dolphin's menu has ${#dolphin_execs[@]} actions"
picture; run "${dolphin_execs[0]}" "$pic"; check_optimised "p$n" Dolphin
picture; run "${dolphin_execs[1]}" "$pic"; check_window "$pic" "Dolphin…"
grep -q '^Name\[de\]=Mit Brevalo optimieren$' "$nemo/$app.nemo_action" || fail "German name"

# A failing run says why, marked urgent.
set +e
brevalo-optimise "$work/pictures/missing.png"
status=$?
set -e
[ "$status" -ne 0 ] || fail "a failed run ended with status 0"
grep -qx -- "--urgency=critical" "$work/notification" || fail "failure not urgent"
rm -f "$work/notification"

# Nautilus: the extension against a stand-in of gi.repository.Nautilus.
picture
PIC=$pic EXTENSION=$nautilus LANG=de_DE.UTF-8 python3 - <<'PY'
import importlib.util, os, sys, time, types

class MenuItem:
    def __init__(self, name, label, icon):
        self.name, self.label, self.handlers = name, label, []
    def connect(self, signal, handler):
        self.handlers.append(handler)

class File:
    def __init__(self, path, mime):
        self.path, self.mime = path, mime
    def get_uri_scheme(self): return "file"
    def is_directory(self): return os.path.isdir(self.path)
    def get_mime_type(self): return self.mime
    def get_location(self):
        return types.SimpleNamespace(get_path=lambda: self.path)

nautilus = types.SimpleNamespace(MenuProvider=object, MenuItem=MenuItem)
gobject = types.SimpleNamespace(GObject=type("GObject", (), {}))
gi = types.ModuleType("gi"); repo = types.ModuleType("gi.repository")
repo.Nautilus, repo.GObject = nautilus, gobject
sys.modules.update({"gi": gi, "gi.repository": repo})
spec = importlib.util.spec_from_file_location("brevalo", os.environ["EXTENSION"])
module = importlib.util.module_from_spec(spec); spec.loader.exec_module(module)

menu = module.BrevaloMenu()
pic = os.environ["PIC"]
assert menu.get_file_items([File("/tmp/notes.txt", "text/plain")]) == []
items = menu.get_file_items([File(pic, "image/png")])
labels = [i.label for i in items]
assert labels == ["Mit Brevalo optimieren", "Mit Brevalo optimieren…"], labels
# The older form passes the window first.
assert len(menu.get_file_items(None, [File(pic, "image/png")])) == 2
for item in items:
    item.handlers[0](item)
PY
# The items start their commands on their own: wait for both to end.
for _ in $(seq 1 100); do
  [ -f "$work/window" ] && [ -f "$work/notification" ] && break
  sleep 0.1
done
check_window "$pic" Nautilus…
check_optimised "p$n" Nautilus
echo "file manager actions: ok"
