import { Text, UnstyledButton } from "@mantine/core";
import { IconCircleCheckFilled } from "@tabler/icons-react";
import { observer } from "mobx-react-lite";
import { useTranslation } from "react-i18next";
import { useThemeStore } from "../../stores/context";
import type { ThemeName } from "../../theme/themeStore";

const CARDS: ReadonlyArray<{ theme: ThemeName; picture: string }> = [
  { theme: "light", picture: "/images/theme-light.svg" },
  { theme: "dark", picture: "/images/theme-dark.svg" },
];

/** Two cards, each a small drawing of the window in its theme; the current one is chosen. */
export const ThemeCards = observer(function ThemeCards() {
  const { t } = useTranslation();
  const themeStore = useThemeStore();
  return (
    <div className="brevalo-theme-cards" role="radiogroup">
      {CARDS.map(({ theme, picture }) => {
        const chosen = themeStore.theme === theme;
        return (
          <UnstyledButton
            key={theme}
            role="radio"
            aria-checked={chosen}
            className="brevalo-theme-card"
            data-chosen={chosen || undefined}
            data-testid={`theme-card-${theme}`}
            onClick={() => themeStore.setTheme(theme)}
          >
            <img
              src={picture}
              alt=""
              width={168}
              height={105}
              draggable={false}
            />
            <span className="brevalo-theme-card-label">
              <Text size="sm" fw={500}>
                {t(theme)}
              </Text>
              {chosen && (
                <IconCircleCheckFilled
                  size={18}
                  className="brevalo-theme-card-check"
                />
              )}
            </span>
          </UnstyledButton>
        );
      })}
    </div>
  );
});
