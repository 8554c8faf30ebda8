// The plug-in module's editor: qorGui joined to the effect object that owns it. Lives in the
// module, not in the shell library, so that the shell never depends on the editor's code.
#pragma once

#include "vst/aeff_editor.h"

class qorVst;
class SynthEngine;

// The effect's editor factory: a qorGui whose owner is effect.
AEffEditor* createLinkedEditor(qorVst* effect, SynthEngine* engine);
