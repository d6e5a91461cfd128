#pragma once

#include <QtGlobal>

// The kinds of invoice file, told apart by their content, not by their names.
enum class InvoiceFormat : quint8 {
    Pdf,
    Ofd,     // a ZIP package
    Picture, // a photo or scan of a paper invoice
    Xml,     // an e-invoice's data, as the tax platform's download gives it
};

inline constexpr InvoiceFormat lastInvoiceFormat = InvoiceFormat::Xml;
