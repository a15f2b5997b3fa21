#include "resources/Resources.h"

#include <QtGlobal>

// Outside any namespace: the macro declares the generated registration function.
static void InitQuorrelResources() {
  Q_INIT_RESOURCE(quorrel);
}

namespace quorrel {

void InitResources() {
  InitQuorrelResources();
}

}  // namespace quorrel
