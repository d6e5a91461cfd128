#pragma once

#include <QImage>

// Lifts the red seals off a page (RGB32): within each seal-shaped ring of vivid red, the
// red becomes paper, and what is printed beneath it in black or blue stays. A seal is
// stamped over the figures it vouches for, and OCR would read its text into them.
// Red print that is no seal (a form's lines and labels) is left as it is.
void liftSeals(QImage &page);
