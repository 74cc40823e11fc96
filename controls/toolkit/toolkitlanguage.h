// The toolkit's own texts (the file chooser's buttons and places, the
// stock labels) in Chinese, as the program's own are, whatever the locale
// the program was started in.
#pragma once

// Puts Chinese first in the message languages (LANGUAGE), and where the
// messages' locale is the untranslated "C" or "POSIX", which gettext
// answers without a look-up, switches the messages alone to "C.UTF-8".
// Called once the toolkit has set the locale, before the first window.
void UseChineseToolkitTexts();
