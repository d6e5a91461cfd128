#pragma once

#include "ofd/ofdpage.h"

#include <optional>

class OfdPackage;

// Builds the model of a package's first page: OFD.xml, its document, the page with its
// templates and layers, the page's annotations and the stamps of its signatures.
// Anything this reader does not know is left out; nothing when the package holds no
// readable OFD document or page.
std::optional<OfdPage> readFirstOfdPage(const OfdPackage &package);

// The page model of OFD bytes held in memory (a seal's picture may be one).
std::optional<OfdPage> readFirstOfdPage(const QByteArray &package);
