#include "model/path_run.h"

namespace raylume {

int finish_summary(std::ostream& out, std::ostream& err) {
  out.flush();
  if (out) return 0;
  err << "Cannot write the summary to standard output; the path file is complete\n";
  return 1;
}

}  // namespace raylume
