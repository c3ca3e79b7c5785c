import { Select } from "@mantine/core";
import { IconLanguage } from "@tabler/icons-react";
import { useState } from "react";
import { switchLanguage } from "../../i18n";
import { OFFERED_LANGUAGES, readStoredLanguage } from "../../i18n/languages";

const DATA = OFFERED_LANGUAGES.map(({ code, label }) => ({
  value: code,
  label,
}));

/** The interface language; a choice is stored and applied without a reload. */
export function LanguageSelector() {
  const [language, setLanguage] = useState(readStoredLanguage);
  return (
    <Select
      data={DATA}
      value={language}
      allowDeselect={false}
      checkIconPosition="right"
      leftSection={<IconLanguage size={16} />}
      maw={200}
      maxDropdownHeight={360}
      aria-label="Language"
      data-testid="language-selector"
      comboboxProps={{ withinPortal: true }}
      onChange={(code) => {
        if (!code) return;
        setLanguage(code);
        void switchLanguage(code);
      }}
    />
  );
}
