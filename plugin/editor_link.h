// The plug-in module's editor: qorGui joined to the instrument that owns it. Lives in the
// module, not in the core library, so that the core never depends on the editor's code.
#pragma once

#include "vst/aeff_editor.h"

class AudioEffect;
class Instrument;

// Every door's editor factory: a qorGui whose owner is the instrument; kitEffect is the effect
// the editor's kit base names (null where the format has none).
AEffEditor* createLinkedEditor(Instrument& instrument, AudioEffect* kitEffect);
