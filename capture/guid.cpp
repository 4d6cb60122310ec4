#include "capture/guid.h"

namespace gh {

bool has_fourcc_base(const Guid& g) {
  const Guid base = fourcc_guid(g.data1);
  return g == base;
}

}  // namespace gh
