/* A C host of libquillet.so that does not link Python. Each scenario runs in a
 * process of its own (the library's runtime is process-wide):
 *   c_host_checks <scenario>
 * It prints every failed check and exits non-zero when one failed. */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "quillet.h"

/* Counts failed checks and decides the exit code. The main thread increments it plainly;
   navigate_many, which runs on two threads at once, has to do so atomically. */
static int failures = 0;

/* The do-while makes the macro a single statement. A failed check is counted and the scenario goes
   on, so later lines must cope with a null pointer themselves, as in `info && strncmp(...)`. */
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                              \
    }                                                                          \
  } while (0)

/* Checks that an answer equals `expected`, then frees it. */
static void expect_text(const char* what, char* answer, const char* expected) {
  if (answer == NULL || strcmp(answer, expected) != 0) {
    fprintf(stderr, "%s: expected %s\n  got %s\n", what, expected, answer ? answer : "(null)");
    ++failures;
  }
  /* Freed last, because the message above still prints it. A null answer gets here too, and the
     library accepts null. */
  quillet_free_string(answer);
}

/* Checks that an answer begins with `prefix`, then frees it. */
static void expect_prefix(const char* what, char* answer, const char* prefix) {
  if (answer == NULL || strncmp(answer, prefix, strlen(prefix)) != 0) {
    fprintf(stderr, "%s: expected a text beginning %s\n  got %s\n", what, prefix,
            answer ? answer : "(null)");
    ++failures;
  }
  quillet_free_string(answer);
}

/* For answers whose other fields aren't fixed by the scenario. Frees the answer like the two
   helpers above, so a caller must not use it again. */
static void expect_contains(const char* what, char* answer, const char* part) {
  if (answer == NULL || strstr(answer, part) == NULL) {
    fprintf(stderr, "%s: expected a text containing %s\n  got %s\n", what, part,
            answer ? answer : "(null)");
    ++failures;
  }
  quillet_free_string(answer);
}

/* The unsigned number after "key": in a JSON text, or -1. */
static long long number_after(const char* text, const char* key) {
  char pattern[64];
  /* The quotes and the colon belong to the pattern, so looking for `width` doesn't stop at
     `max_width`. It relies on the library writing no space around the colon, and it finds the
     first match at any depth. */
  snprintf(pattern, sizeof pattern, "\"%s\":", key);
  const char* at = text ? strstr(text, pattern) : NULL;
  /* A null text ends up here as well. -1 equals none of the sizes or counts the callers expect. */
  if (at == NULL) return -1;
  return strtoll(at + strlen(pattern), NULL, 10);
}

static const char kNullConfig[] =
    "{\"error\":{\"kind\":\"invalid_argument\",\"message\":\"config_json is null\"}}";
static const char kNotInitialized[] =
    "{\"error\":{\"kind\":\"not_initialized\",\"message\":\"kernel not initialized\"}}";
static const char kLogin[] = "https://example.com/login";
/* 0xC3 opens a two-byte UTF-8 sequence, and 0x28 can't continue one. The casts are there because
   plain char may be signed. */
static const char kInvalidUtf8[] = {(char)0xC3, (char)0x28, 0};

/* --- Recorded callbacks --------------------------------------------------- */

#define MAX_SEEN 64

/* Guards the seen_ arrays and their count, and in the reentry scenario frame_reentry too, since
   frame callbacks arrive on another thread. */
static pthread_mutex_t seen_mu = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t seen_cv = PTHREAD_COND_INITIALIZER;
static int seen_count = 0;
static char* seen_text[MAX_SEEN];
static uint32_t seen_tab[MAX_SEEN];
static int seen_on_main_thread[MAX_SEEN];
/* Set at the start of main, before any callback can run, and not changed afterwards. */
static pthread_t main_thread;

/* Shared by the event and the frame callback, so it can run on the calling thread or on the
   library's frame thread. */
static void record(uint32_t tab, const char* json) {
  pthread_mutex_lock(&seen_mu);
  /* Once the arrays are full, further items are dropped and the count stays at MAX_SEEN. */
  if (seen_count < MAX_SEEN) {
    seen_text[seen_count] = strdup(json); /* the text is ours only during the call */
    seen_tab[seen_count] = tab;
    seen_on_main_thread[seen_count] = pthread_equal(pthread_self(), main_thread);
    ++seen_count;
  }
  /* Wakes wait_seen, which then compares the count again. */
  pthread_cond_broadcast(&seen_cv);
  pthread_mutex_unlock(&seen_mu);
}

/* Returns a snapshot of the count; the frame thread may add more as soon as the lock is released. */
static int seen(void) {
  pthread_mutex_lock(&seen_mu);
  int n = seen_count;
  pthread_mutex_unlock(&seen_mu);
  return n;
}

/* Waits until at least `n` items were recorded, for at most five seconds. */
static int wait_seen(int n) {
  /* pthread_cond_timedwait takes an absolute time, on the realtime clock by default. Computing it
     once keeps the total wait at five seconds, however often the loop wakes. */
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 5;
  pthread_mutex_lock(&seen_mu);
  /* A wake-up may be spurious or come too early, so the count decides and not the wake-up. `n`
     must not exceed MAX_SEEN, or the wait could only time out. */
  while (seen_count < n) {
    if (pthread_cond_timedwait(&seen_cv, &seen_mu, &deadline) != 0) break;
  }
  /* Judged by the count and not by the timeout, so an item that arrives right at the deadline
     still counts. */
  int reached = seen_count >= n;
  pthread_mutex_unlock(&seen_mu);
  return reached;
}

static void on_event(uint32_t tab, const char* json) { record(tab, json); }

/* --- Scenarios --------------------------------------------------------------- */

#define INVALID(message) "{\"error\":{\"kind\":\"invalid_argument\",\"message\":\"" message "\"}}"

/* No init succeeds in this scenario, and yet open and navigate complain about their argument:
   arguments are checked before the kernel is looked for. */
static void arguments(void) {
  /* A missing text and one that is not UTF-8 are told apart. */
  expect_text("init(NULL)", quillet_init(NULL), kNullConfig);
  expect_text("init(non-UTF-8)", quillet_init(kInvalidUtf8),
              INVALID("config_json is not valid UTF-8"));
  /* An empty text is valid UTF-8, so it gets as far as the JSON parser. What the parser says after
     "json: " isn't compared. */
  expect_prefix("init(\"\")", quillet_init(""),
                "{\"error\":{\"kind\":\"invalid_argument\",\"message\":\"json: ");
  expect_prefix("init(bad type)", quillet_init("{\"engine\":1}"),
                "{\"error\":{\"kind\":\"invalid_argument\",\"message\":\"json: ");
  expect_text("open(NULL)", quillet_open(NULL), INVALID("url is null"));
  expect_text("open(non-UTF-8)", quillet_open(kInvalidUtf8), INVALID("url is not valid UTF-8"));
  expect_text("navigate(NULL)", quillet_navigate(NULL), INVALID("url is null"));
  expect_text("navigate(non-UTF-8)", quillet_navigate(kInvalidUtf8),
              INVALID("url is not valid UTF-8"));
  expect_text("tool_call(NULL)", quillet_tool_call(NULL, "{}"), INVALID("name is null"));
  expect_text("tool_call(non-UTF-8)", quillet_tool_call(kInvalidUtf8, "{}"),
              INVALID("name is not valid UTF-8"));

  /* Each version is a buffer of its own. */
  char* a = quillet_version();
  /* Both are requested before either is freed; otherwise the second could get the first one's
     address back and the comparison would mean nothing. */
  char* b = quillet_version();
  CHECK(a != NULL && b != NULL && a != b);
  CHECK(a && strcmp(a, "0.1.2") == 0);
  CHECK(b && strcmp(b, "0.1.2") == 0);
  quillet_free_string(a);
  quillet_free_string(b);
  quillet_free_string(NULL);

  /* There is no answer to compare here: the calls have to return even for a null, malformed or
     empty name, and without a kernel. */
  quillet_set_permission(NULL, 1);
  quillet_set_permission(kInvalidUtf8, 1);
  quillet_set_permission("", 0);
  quillet_set_permission("geolocation", 1);
  quillet_set_permission("geolocation", 0);
}

/* Calls that need a kernel answer with an error, while those that only report give an empty form.
   Clearing the audit and shutting down succeed with nothing to do. */
static void before_init(void) {
  expect_text("open", quillet_open(kLogin), kNotInitialized);
  expect_text("snapshot", quillet_snapshot(), kNotInitialized);
  expect_text("tool_call", quillet_tool_call("navigate", "{}"), kNotInitialized);
  expect_text("status", quillet_status(), "{\"initialized\":false}");
  expect_text("audit", quillet_audit(), "[]");
  expect_text("tool_list", quillet_tool_list(), "null");
  expect_text("get_view", quillet_get_view(), "{\"view\":null}");
  expect_text("clear_audit", quillet_clear_audit(), "{\"ok\":true}");
  expect_text("shutdown", quillet_shutdown(), "{\"ok\":true}");
  expect_contains("get_info", quillet_get_info(), "\"initialized\":false");
}

/* The steps build on each other in one kernel: the first open creates tab 1, which later answers
   name, and the audit must be read before it is cleared. A new step that opens a tab or is audited
   changes the expectations after it. */
static void main_road(void) {
  expect_text("init({})", quillet_init("{}"), "{\"ok\":true}");
  expect_contains("status engine", quillet_status(), "\"engine\":\"mock\"");
  expect_text("open", quillet_open(kLogin),
              "{\"tab\":1,\"title\":\"Login\",\"url\":\"https://example.com/login\"}");
  expect_text("get_view", quillet_get_view(), "{\"view\":{\"Native\":1}}");
  expect_prefix("navigate", quillet_navigate("https://example.com/about"),
                "{\"ok\":true,\"title\":");

  /* The snapshot's keys are sorted at every depth. */
  expect_prefix("snapshot", quillet_snapshot(), "{\"frames\":");
  char* info = quillet_get_info();
  static const char kInfo[] = "{\"active_tab\":1,\"engine\":\"mock\",\"initialized\":true,";
  CHECK(info && strncmp(info, kInfo, strlen(kInfo)) == 0);
  quillet_free_string(info);

  /* Null parameters call the tool with {}. */
  char* with_empty = quillet_tool_call("get_history", "{}");
  char* with_null = quillet_tool_call("get_history", NULL);
  /* Comes before the comparison because two identical errors would compare equal as well. */
  CHECK(with_empty && strncmp(with_empty, "{\"error\"", 8) != 0);
  CHECK(with_empty && with_null && strcmp(with_empty, with_null) == 0);
  quillet_free_string(with_empty);
  quillet_free_string(with_null);
  expect_text(
      "unknown tool", quillet_tool_call("no_such_tool", "{}"),
      "{\"error\":{\"kind\":\"invalid_argument\",\"message\":\"unknown tool 'no_such_tool'\"}}");
  expect_prefix("tool_list", quillet_tool_list(), "[{\"description\":");

  /* Fixes the size of the screenshot that follows, so that its length can be computed. */
  expect_text("set_viewport", quillet_set_viewport(64, 48), "{\"ok\":true}");
  char* shot = quillet_screenshot();
  CHECK(number_after(shot, "width") == 64);
  CHECK(number_after(shot, "height") == 48);
  CHECK(shot && strstr(shot, "\"format\":\"rgba\""));
  /* 64 * 48 * 4 bytes give 16384 base64 characters. */
  const char* b64 = shot ? strstr(shot, "{\"base64\":\"") : NULL;
  CHECK(b64 != NULL);
  if (b64) {
    /* Moves to the first character of the data; the distance to the closing quote is then its
       length. 12288 bytes divide by three, so the 16384 characters include no padding. */
    b64 += strlen("{\"base64\":\"");
    CHECK(strchr(b64, '"') - b64 == 16384);
  }
  quillet_free_string(shot);

  expect_contains("audit", quillet_audit(), "\"action\":\"open\"");
  expect_text("clear_audit", quillet_clear_audit(), "{\"ok\":true}");
  /* The empty list also shows that clearing leaves no entry of its own. */
  expect_text("audit after clear", quillet_audit(), "[]");

  /* A failed init keeps the running kernel. */
  expect_prefix("init(unknown engine)", quillet_init("{\"engine\":\"nope\"}"),
                "{\"error\":{\"kind\":\"invalid_argument\",\"message\":\"unknown engine 'nope'");
  /* The tab count proves that the earlier kernel is still there with its tab, and not a fresh one. */
  expect_contains("status after failed init", quillet_status(), "\"tabs\":1");

  /* Unreadable frame options take the defaults. */
  expect_text("start_frame_stream", quillet_start_frame_stream(1, "nonsense"),
              "{\"fps\":10,\"started\":true,\"tab\":1}");
  expect_text("stop_frame_stream", quillet_stop_frame_stream(1), "{\"stopped\":true,\"tab\":1}");
  /* The stop above works on tab 1, which exists; a number that was never opened gives an error
     instead. */
  expect_prefix("stop on a missing tab", quillet_stop_frame_stream(99),
                "{\"error\":{\"kind\":\"tab_not_found\"");

  /* Afterwards the library answers as it did before init, including for a call that worked a
     moment ago. */
  expect_text("shutdown", quillet_shutdown(), "{\"ok\":true}");
  expect_text("status after shutdown", quillet_status(), "{\"initialized\":false}");
  expect_text("open after shutdown", quillet_open(kLogin), kNotInitialized);
}

static void callbacks(void) {
  /* Registered before init: the kernel takes it over at init. */
  CHECK(quillet_register_event_callback(on_event) == 0);
  expect_text("init", quillet_init("{}"), "{\"ok\":true}");
  char* opened = quillet_open(kLogin);
  quillet_free_string(opened);
  /* Opening the tab may have recorded events already. This count is the index of the first one
     that navigate adds. */
  int before = seen();
  expect_prefix("navigate", quillet_navigate("https://example.com/about"), "{\"ok\":true");
  /* No waiting is needed, since the events have run by the time navigate returns. */
  CHECK(seen() > before);
  pthread_mutex_lock(&seen_mu);
  CHECK(seen_count > 0 && strcmp(seen_text[before],
                                 "{\"type\":\"navigation_started\","
                                 "\"url\":\"https://example.com/about\"}") == 0);
  /* Starts at `before`, so the events recorded during open aren't judged here. */
  for (int i = before; i < seen_count; ++i) {
    CHECK(seen_tab[i] == 1);
    CHECK(seen_on_main_thread[i]); /* events run on the calling thread */
    CHECK(strncmp(seen_text[i], "{", 1) == 0 && strstr(seen_text[i], "\"type\":\"") != NULL);
  }
  pthread_mutex_unlock(&seen_mu);

  /* Registering null silences the callback. */
  CHECK(quillet_register_event_callback(NULL) == 0);
  /* Taken after the callback was removed. Events run inside navigate, so an equal count right
     after it means that none was delivered. */
  int silenced = seen();
  expect_prefix("navigate", quillet_navigate(kLogin), "{\"ok\":true");
  CHECK(seen() == silenced);
}

/* A frame callback runs on the frame thread. */
static void on_frame(uint32_t tab, const char* json) { record(tab, json); }

static void frames(void) {
  expect_text("init", quillet_init("{}"), "{\"ok\":true}");
  quillet_free_string(quillet_open(kLogin));
  /* Registered before the stream starts, so the first frame already finds it. */
  CHECK(quillet_register_viewframe_callback(on_frame) == 0);
  expect_text("start",
              quillet_start_frame_stream(1,
                                         "{\"fps\":30,\"max_width\":0,"
                                         "\"max_height\":0,\"format\":\"png\"}"),
              "{\"fps\":30,\"started\":true,\"tab\":1}");
  /* Two frames, not one, show that the stream repeats. They come from another thread, hence the
     wait. */
  CHECK(wait_seen(2));
  expect_text("stop", quillet_stop_frame_stream(1), "{\"stopped\":true,\"tab\":1}");
  pthread_mutex_lock(&seen_mu);
  for (int i = 0; i < seen_count; ++i) {
    /* The opposite of the events scenario: a frame delivered on the main thread would be an error. */
    CHECK(!seen_on_main_thread[i]);
    CHECK(strncmp(seen_text[i], "{\"base64\":\"", 11) == 0);
    /* Both maximum sizes were given as 0, and the frames must still have a real size. */
    CHECK(number_after(seen_text[i], "width") > 0 && number_after(seen_text[i], "height") > 0);
    CHECK(number_after(seen_text[i], "seq") >= 0);
  }
  pthread_mutex_unlock(&seen_mu);
  /* Once stopped, no further frame arrives. */
  int stopped_at = seen();
  /* 200 milliseconds; at 30 frames a second a stream still running would deliver about six frames
     in that time. */
  struct timespec pause = {0, 200 * 1000 * 1000};
  nanosleep(&pause, NULL);
  CHECK(seen() == stopped_at);
}

/* --- Re-entry from callbacks ---------------------------------------------------- */

static char* reentry_status = NULL;
/* Filled by the first event and checked after navigate has returned. The event runs on the main
   thread, so these need no lock. */
static char* reentry_version = NULL;
static int reentry_register = 0;

static void reentrant_event(uint32_t tab, const char* json) {
  (void)tab;
  (void)json;
  /* Later events return here. Without this they would overwrite the stored answers, which then
     could not be freed. */
  if (reentry_status != NULL) return;
  reentry_status = quillet_status();   /* takes the lock: refused */
  reentry_version = quillet_version(); /* takes no lock: answered */
  /* Answers with a number, so the refusal shows as a negative code instead of an error text. */
  reentry_register = quillet_register_viewframe_callback(NULL);
}

/* Written on the frame thread and read on the main thread, so seen_mu has to be held while either
   can happen. */
static char* frame_reentry = NULL;

static void reentrant_frame(uint32_t tab, const char* json) {
  (void)json;
  pthread_mutex_lock(&seen_mu);
  int first = frame_reentry == NULL;
  /* Released before the call below, which may block; holding it would keep the main thread from
     waking in its timed wait. */
  pthread_mutex_unlock(&seen_mu);
  if (!first) return;
  /* stop_frame_stream holds the lock while it waits for this thread. */
  char* answer = quillet_stop_frame_stream(tab);
  /* The answer is stored and announced under the lock, so the waiting main thread can't miss the
     signal between its test and its wait. */
  pthread_mutex_lock(&seen_mu);
  frame_reentry = answer;
  pthread_cond_broadcast(&seen_cv);
  pthread_mutex_unlock(&seen_mu);
}

static void reentry(void) {
  /* First half: an event callback that calls back into the library on the same thread. The second
     half does the same from the frame thread. */
  CHECK(quillet_register_event_callback(reentrant_event) == 0);
  expect_text("init", quillet_init("{}"), "{\"ok\":true}");
  quillet_free_string(quillet_open(kLogin));
  expect_prefix("navigate", quillet_navigate("https://example.com/about"), "{\"ok\":true");
  static const char kRefused[] = "{\"error\":{\"kind\":\"internal\",\"message\":\"re-entrant call";
  /* Compared by its beginning, since the message goes on after "re-entrant call". */
  CHECK(reentry_status && strncmp(reentry_status, kRefused, strlen(kRefused)) == 0);
  CHECK(reentry_version && strcmp(reentry_version, "0.1.2") == 0);
  CHECK(reentry_register == -3);
  quillet_free_string(reentry_status);
  quillet_free_string(reentry_version);
  /* The library is still usable afterwards. */
  expect_contains("status", quillet_status(), "\"engine\":\"mock\"");

  /* Removes the event callback, so that just the frame callback calls back in from here on. Both
     registrations succeed now because they are made outside a callback. */
  CHECK(quillet_register_event_callback(NULL) == 0);
  CHECK(quillet_register_viewframe_callback(reentrant_frame) == 0);
  /* Null options are accepted. The answer isn't compared, since this half is about what the
     callback gets. */
  quillet_free_string(quillet_start_frame_stream(1, NULL));
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 5;
  pthread_mutex_lock(&seen_mu);
  /* The same deadline loop as in wait_seen, but waiting for the stored answer instead of a count. */
  while (frame_reentry == NULL) {
    if (pthread_cond_timedwait(&seen_cv, &seen_mu, &deadline) != 0) break;
  }
  pthread_mutex_unlock(&seen_mu);
  CHECK(frame_reentry && strstr(frame_reentry, "\"kind\":\"internal\"") != NULL);
  /* The stop tried from inside the callback was refused, so the stream is still running and this
     one has to end it. */
  expect_text("stop", quillet_stop_frame_stream(1), "{\"stopped\":true,\"tab\":1}");
  /* Freed after the stream has stopped. The pointer isn't reset, and reentrant_frame does no more
     than compare it with null. */
  quillet_free_string(frame_reentry);
}

/* --- Host view table ------------------------------------------------------------------ */

static int64_t fake_create(const char* url, uint32_t w, uint32_t h) {
  (void)url;
  (void)w;
  (void)h;
  return 1;
}

static void webview_ops(void) {
  CHECK(quillet_register_webview_ops(NULL) == -1);
  /* calloc leaves every entry except `create` null, and a table filled that sparsely is accepted. */
  WebViewOps* ops = calloc(1, sizeof *ops);
  ops->create = fake_create;
  CHECK(quillet_register_webview_ops(ops) == 0);
  free(ops); /* the library keeps a copy, not the host's table */
  WebViewOps second;
  memset(&second, 0, sizeof second);
  /* Freeing the first table didn't unregister it, so a second one is refused with its own code. */
  CHECK(quillet_register_webview_ops(&second) == -2);
  /* Null still gives -1 and not -2, so the argument is checked before the question of whether a
     table is present. */
  CHECK(quillet_register_webview_ops(NULL) == -1);
  /* Registering a table isn't enough to make this engine available here. The refused init leaves
     the library able to start with the default one. */
  expect_prefix("init(webview)", quillet_init("{\"engine\":\"webview\"}"),
                "{\"error\":{\"kind\":\"unsupported\"");
  expect_text("init({})", quillet_init("{}"), "{\"ok\":true}");
}

/* Parameters that are not a JSON object are refused before the tool runs:
 * close_other_tabs would otherwise close every other tab. */
static void hostile_params(void) {
  /* Spelled out byte by byte to put 0xFF, which UTF-8 doesn't use anywhere, inside a JSON text
     that is otherwise well formed. The closing 0 is needed because there is no string literal to
     add it. */
  static const char kBadByte[] = {'{', '"', 't', 'a', 'b', '"', ':', '"', (char)0xFF, '"', '}', 0};
  static const struct {
    const char* params;
    /* Null where the text goes on with the parser's own words; then just the beginning is
       compared. */
    const char* answer;
  } cases[] = {
      {kBadByte, INVALID("params_json is not valid UTF-8")},
      {kInvalidUtf8, INVALID("params_json is not valid UTF-8")},
      {"{not json", NULL},
      {"", NULL},
      {"[]", INVALID("invalid params: invalid type: sequence, expected a map")},
      {"[{\"tab\":1}]", INVALID("invalid params: invalid type: sequence, expected a map")},
      {"5", INVALID("invalid params: invalid type: integer `5`, expected a map")},
      {"null", INVALID("invalid params: invalid type: null, expected a map")},
      {"\"x\"", INVALID("invalid params: invalid type: string \\\"x\\\", expected a map")},
  };
  expect_text("init", quillet_init("{}"), "{\"ok\":true}");
  quillet_free_string(quillet_open(kLogin));
  /* The second tab gives close_other_tabs something to close, so a call that slipped through would
     change the tab count. */
  quillet_free_string(quillet_open("https://example.com/about"));
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    char* answer = quillet_tool_call("close_other_tabs", cases[i].params);
    if (cases[i].answer != NULL) {
      expect_text(cases[i].params, answer, cases[i].answer);
    } else {
      expect_prefix(cases[i].params, answer,
                    "{\"error\":{\"kind\":\"invalid_argument\",\"message\":\"invalid params: ");
    }
  }
  char* status = quillet_status();
  /* Checked once after the loop: a single call that ran would have left one tab. */
  CHECK(number_after(status, "tabs") == 2);
  quillet_free_string(status);
  /* Refused calls never reached the audit log: it holds the two opens. */
  char* audit = quillet_audit();
  CHECK(audit && strstr(audit, "close_other_tabs") == NULL);
  /* The two opens account for sequence numbers 1 and 2, so a 3 would mean that a refused call was
     logged. */
  CHECK(audit && strstr(audit, "\"seq\":2") != NULL && strstr(audit, "\"seq\":3") == NULL);
  quillet_free_string(audit);

  /* A huge unknown name is quoted only in part, cut on a character boundary. */
  enum { kHuge = 10 * 1024 * 1024 };
  /* One more than the name for the terminating zero. kHuge is even, so the two-byte characters
     fill it exactly. */
  char* name = malloc(kHuge + 1);
  CHECK(name != NULL);
  if (name == NULL) return;
  for (size_t i = 0; i < kHuge; i += 2) memcpy(name + i, "\xC3\xA9", 2); /* é */
  name[kHuge] = 0;
  char* answer = quillet_tool_call(name, "{}");
  /* The name alone is 10485760 bytes, so an answer below 1200 can't contain it whole. */
  CHECK(answer != NULL && strlen(answer) < 1200);
  /* A complete é directly before the ellipsis shows that the cut didn't fall between its two
     bytes. */
  CHECK(answer && strstr(answer, "\xC3\xA9\xE2\x80\xA6'\"}}") != NULL); /* é…' */
  quillet_free_string(answer);
  free(name);
}

/* --- Concurrent callers ------------------------------------------------------------------ */

static const char kNavigated[] = "{\"ok\":true,\"title\":";

/* Thread body. It gets a pointer to constant text and reads it, and frees each answer on the
   thread that received it. */
static void* navigate_many(void* arg) {
  const char* url = arg;
  for (int i = 0; i < 50; ++i) {
    char* answer = quillet_navigate(url);
    /* Both the beginning and the last character are compared, so an answer that was cut off or
       mixed with the other thread's is noticed. */
    if (answer == NULL || strncmp(answer, kNavigated, strlen(kNavigated)) != 0 ||
        answer[strlen(answer) - 1] != '}') {
      fprintf(stderr, "concurrent navigate answered %s\n", answer ? answer : "(null)");
      __atomic_add_fetch(&failures, 1, __ATOMIC_SEQ_CST);
    }
    quillet_free_string(answer);
  }
  return NULL;
}

/* Two threads navigate the same kernel, 50 times each, to different addresses. No tab is opened
   first, and every call is still expected to succeed. */
static void threads(void) {
  expect_text("init", quillet_init("{}"), "{\"ok\":true}");
  pthread_t a;
  pthread_t b;
  /* The cast drops const because pthread_create takes a plain void pointer; navigate_many puts it
     back. */
  pthread_create(&a, NULL, navigate_many, (void*)kLogin);
  pthread_create(&b, NULL, navigate_many, (void*)"https://example.com/about");
  /* Both joins come before main reads `failures`, so the last increments are seen. */
  pthread_join(a, NULL);
  pthread_join(b, NULL);
}

int main(int argc, char** argv) {
  /* Must come before the scenario, because record compares the calling thread with it. */
  main_thread = pthread_self();
  static const struct {
    const char* name;
    void (*run)(void);
  } scenarios[] = {
      {"arguments", arguments}, {"before_init", before_init},
      {"main_road", main_road}, {"hostile_params", hostile_params},
      {"callbacks", callbacks}, {"frames", frames},
      {"reentry", reentry},     {"webview_ops", webview_ops},
      {"threads", threads},
  };
  /* A wrong call exits with 2, and so does an unknown scenario, which keeps both apart from a
     failed check, which exits with 1. */
  if (argc != 2) {
    fprintf(stderr, "usage: %s <scenario>\n", argv[0]);
    return 2;
  }
  for (size_t i = 0; i < sizeof scenarios / sizeof scenarios[0]; ++i) {
    if (strcmp(argv[1], scenarios[i].name) == 0) {
      scenarios[i].run();
      /* Returns after one scenario, so the next can't meet the kernel or callbacks it left behind. */
      return failures == 0 ? 0 : 1;
    }
  }
  fprintf(stderr, "unknown scenario %s\n", argv[1]);
  return 2;
}
