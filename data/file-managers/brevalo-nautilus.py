"""Brevalo in Nautilus's context menu (nautilus-python): "Optimise with
Brevalo" converts the selected images and folders with the last preset
(brevalo-optimise), "Optimise with Brevalo…" opens them in the window."""

import locale
import os
import subprocess

from gi.repository import GObject, Nautilus

# The types the items are offered for; folders are offered too.
IMAGE_TYPES = {
    "image/jpeg", "image/png", "image/webp", "image/gif", "image/tiff",
    "image/heif", "image/heic", "image/avif", "image/jxl", "image/jp2",
    "image/bmp",
}

LABELS = {
    "en": ("Optimise with Brevalo", "Optimise with Brevalo…"),
    "de": ("Mit Brevalo optimieren", "Mit Brevalo optimieren…"),
    "fr": ("Optimiser avec Brevalo", "Optimiser avec Brevalo…"),
    "ja": ("Brevalo で最適化", "Brevalo で最適化…"),
    "ko": ("Brevalo로 최적화", "Brevalo로 최적화…"),
    "ru": ("Оптимизировать в Brevalo", "Оптимизировать в Brevalo…"),
    "zh_CN": ("用 Brevalo 优化", "用 Brevalo 优化…"),
    "zh_HK": ("用 Brevalo 最佳化", "用 Brevalo 最佳化…"),
    "zh_TW": ("用 Brevalo 最佳化", "用 Brevalo 最佳化…"),
}


def labels():
    """The two items' labels in the session's language, English otherwise."""
    name = (os.environ.get("LC_ALL") or os.environ.get("LC_MESSAGES")
            or os.environ.get("LANG") or locale.getlocale()[0] or "en")
    name = name.split(".")[0]
    return LABELS.get(name) or LABELS.get(name.split("_")[0]) or LABELS["en"]


def local_paths(files):
    """The selection's paths when every item is a local image or folder."""
    paths = []
    for item in files:
        if item.get_uri_scheme() != "file":
            return []
        if not (item.is_directory() or item.get_mime_type() in IMAGE_TYPES):
            return []
        paths.append(item.get_location().get_path())
    return paths


def start(command):
    """Runs a command line on its own; Nautilus does not wait for it."""
    subprocess.Popen(command, start_new_session=True,
                     stdin=subprocess.DEVNULL)


class BrevaloMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        # nautilus-python 4 passes the files alone, 1.x the window first.
        paths = local_paths(args[-1])
        if not paths:
            return []
        optimise_label, window_label = labels()
        optimise = Nautilus.MenuItem(name="Brevalo::Optimise",
                                     label=optimise_label,
                                     icon="app.brevalo.Brevalo")
        optimise.connect("activate",
                         lambda *_: start(["brevalo-optimise", *paths]))
        window = Nautilus.MenuItem(name="Brevalo::OpenInWindow",
                                   label=window_label,
                                   icon="app.brevalo.Brevalo")
        window.connect("activate", lambda *_: start(["brevalo", *paths]))
        return [optimise, window]
