/*
 * Fetches the update service's version document over HTTP with libcurl and hands back its text.
 * CheckVersion joins the base address and the fixed path, Get performs one blocking request, and
 * Answer carries back either the body or the reason nothing came. Any HTTP status counts as an
 * answer; only a request that got none is logged and turned into an empty string.
 */
#include "backend/config/update_check.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <mutex>

namespace brevalo::config {

namespace {

constexpr char kVersionPath[] = "/brevalo/version";

// libcurl may call this several times for one body, so each piece is appended. Returning a count
// other than size * count would make libcurl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

struct Answer {
  bool received = false;  // some answer arrived (any status)
  std::string body;       // the body, or the part read before a failure
  std::string failure;    // why nothing arrived
};

Answer Get(const std::string& url, const UpdateCheck::Limits& limits) {
  static std::once_flag init;
  // Global setup must happen once before the first handle, even when several threads make their
  // first check together.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  Answer answer;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    answer.failure = "cannot start the HTTP client";
    return answer;
  }
  char detail[CURL_ERROR_SIZE] = "";
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json");
  headers = curl_slist_append(headers, "User-Agent: insomnia/8.6.1");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for timeouts, which are unsafe when checks run on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A service that accepts and never answers must not hold the page's call
  // (and its thread) for ever.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(limits.connect.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(limits.total.count()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);

  CURLcode rc = curl_easy_perform(curl);
  // Stays 0 when no response status was read, which is how the test below tells a cut-off answer
  // from no answer.
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // A failure after the answer began is a body cut short: keep what came.
  answer.received = rc == CURLE_OK || status != 0;
  if (!answer.received) {
    answer.failure = fmt::format("Get \"{}\": {}", url,
                                 *detail ? detail : curl_easy_strerror(rc));
  }
  // The handle refers to this list during the transfer, so it is freed only after the perform
  // call.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

}  // namespace

shell::ShellContext& UpdateCheck::ctx() const {
  // One load serves both the test and the dereference, so a concurrent SetContext cannot change
  // the pointer between them.
  shell::ShellContext* ctx = ctx_.load();
  return ctx ? *ctx : shell::NullContext();
}

std::string UpdateCheck::BaseURL() {
  const char* from_env = getenv("BREVALO_UPDATE_URL");
  // A variable that is set but empty counts as unset.
  if (from_env != nullptr && *from_env != '\0') return from_env;
  return BREVALO_UPDATE_BASE_URL;
}

std::string UpdateCheck::CheckVersion() {
  Answer answer = Get(BaseURL() + kVersionPath, limits_);
  if (!answer.received) {
    ctx().Error("failed to check version: " + answer.failure);
    return "";
  }
  return answer.body;
}

}  // namespace brevalo::config
