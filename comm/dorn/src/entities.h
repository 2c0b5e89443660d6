// The entity table of the communication program.
#pragma once

// Fills the kernel's entity table with every layer of the program and
// installs the session driver's services.
void Dorn_registerEntities();
