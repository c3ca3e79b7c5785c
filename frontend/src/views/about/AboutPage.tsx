import { Title } from "@mantine/core";

export function AboutPage() {
  return (
    <section className="brevalo-about">
      <Title order={1} fw={600} size={48}>
        About
      </Title>
    </section>
  );
}
