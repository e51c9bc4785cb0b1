// Linked into the sanitized builds' programs only (VELTO_SANITIZE), with
// -Wl,--wrap=glfwCreateWindow.
//
// Mesa's GL driver keeps some memory for the life of the process, and it is unloaded when GLFW
// closes its display. LeakSanitizer looks for leaks at exit, after that, and reports the driver's
// memory from an "unknown module" that no suppression can name. Once a window exists the driver
// is loaded; marking it never-unload keeps its name in the report, so scripts/sanitizers/lsan.supp
// can list the driver (and nothing of ours).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

typedef struct GLFWwindow GLFWwindow;
typedef struct GLFWmonitor GLFWmonitor;

// Weak: a program that never links GLFW still links this file.
extern GLFWwindow* __real_glfwCreateWindow(int, int, const char*, GLFWmonitor*, GLFWwindow*)
    __attribute__((weak));

static int pinGlDriver(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  (void)data;
  const char* name = info->dlpi_name;
  size_t length = name ? strlen(name) : 0;
  static const char kSuffix[] = "_dri.so";
  if (length >= sizeof kSuffix - 1 && strcmp(name + length - (sizeof kSuffix - 1), kSuffix) == 0)
    dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);  // the handle is never closed on purpose
  return 0;
}

GLFWwindow* __wrap_glfwCreateWindow(int width, int height, const char* title, GLFWmonitor* monitor,
                                    GLFWwindow* share) {
  GLFWwindow* window = __real_glfwCreateWindow(width, height, title, monitor, share);
  dl_iterate_phdr(pinGlDriver, NULL);
  return window;
}
