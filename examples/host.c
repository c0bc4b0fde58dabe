/* A complete C host of libquillet.so: start the kernel on the in-memory
 * engine, open a page, call two tools, print the answers, shut down.
 *
 * Every quillet_* call that answers text hands over a new string that the
 * host releases with quillet_free_string. A failure answers
 * {"error":{"kind":...,"message":...}} instead of a result.
 *
 * Build against an installed library:
 *   cc host.c $(pkg-config --cflags --libs quillet) -o host
 * or against the build tree:
 *   cc host.c -Isrc/sdk -Lbuild/lib -lquillet -Wl,-rpath,build/lib -o host
 */
#include <stdio.h>
#include <string.h>

#include "quillet.h"

/* Prints an answer, releases it and tells whether it was an error. */
static int show(const char* what, char* answer) {
  int failed = answer == NULL || strncmp(answer, "{\"error\"", 8) == 0;
  printf("%s: %s\n", what, answer ? answer : "(null)");
  quillet_free_string(answer);
  return failed;
}

int main(void) {
  int failed = 0;
  failed |= show("init", quillet_init("{\"engine\":\"mock\"}"));
  failed |= show("open", quillet_open("https://example.com/login"));
  /* The snapshot lists the interactive elements, each with a letter that the
   * element tools take as "id". */
  char* snapshot = quillet_snapshot();
  printf("snapshot: %zu bytes of JSON\n", snapshot ? strlen(snapshot) : 0);
  failed |= snapshot == NULL || strncmp(snapshot, "{\"error\"", 8) == 0;
  quillet_free_string(snapshot);
  failed |= show("fill_form", quillet_tool_call("fill_form", "{\"values\": {\"b\": \"alice\"}}"));
  failed |= show("get_page_title", quillet_tool_call("get_page_title", "{}"));
  failed |= show("extract_links", quillet_tool_call("extract_links", "{}"));
  failed |= show("shutdown", quillet_shutdown());
  return failed;
}
