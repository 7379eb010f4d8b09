#pragma once
// The catalogue's own cell classes, which its strips, rows and lists name by text.

namespace KPCatalogueCells {

// Registers them with KPClassRegistry; once per launch, before the first is named.
void registerClasses();

}  // namespace KPCatalogueCells
