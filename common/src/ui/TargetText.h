#pragma once
// The "target" text of the interface's logic objects: a graphics object's
// name, optionally followed by ':' and the name of an element inside it
// (a quad). The element is the text after the last '/' when the text holds
// one, else the text after the first ':'. Without ':' only the object's
// name is given.
#include "String"

// Writes the object's name and, when the text holds ':', the element's;
// leaves element alone otherwise. An empty text changes nothing.
void splitTargetText(const String& text, String& object, String& element);
