#pragma once

// Seconds on the performance counter, for timing both sides of a comparison the same way.
double Now();
