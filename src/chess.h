// Program entry: start-up in its fixed order, the banner, the command loop.
#pragma once

void print_banner();
