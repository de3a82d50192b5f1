// Vellora: a teleprompter that follows the speaker's voice.
#include "app/run.h"

int main() {
  return vellora::app::run();
}
