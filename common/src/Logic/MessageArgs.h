#pragma once
// Several named settings carried in one string value, written as
// blank-separated key=value pairs ("Fovy=45 Near=1 Far=1000"). The last
// occurrence of a key wins; a piece without '=' is skipped.
#include "HashMap"
#include "RefPtr"
#include "String"

RefPtr<HashMap<String, String>> parseKeyValues(const String& text);
RefPtr<HashMap<String, float>> parseKeyFloats(const String& text);
