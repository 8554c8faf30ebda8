// The plug-in module's editor: qorGui joined to the instrument that owns it. Lives in the module,
// not in the core library, so that the core never depends on the editor's code.
#pragma once

#include <memory>

#include "editor/hosted_editor.h"

class Instrument;

// How a door comes by its editor: the module hands the door this factory, so that the door's
// library, like the core, does not depend on the editor's code.
using EditorFactory = std::unique_ptr<HostedEditor> (*)(Instrument& instrument);

// Every door's editor factory: a qorGui whose owner is the instrument; null when there is no
// memory for it.
std::unique_ptr<HostedEditor> createLinkedEditor(Instrument& instrument);
